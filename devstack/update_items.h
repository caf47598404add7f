#pragma once

#include "seed_data.h"

namespace devstack {

// The largest download a test may set; the devstack keeps every download in memory.
inline constexpr qint64 kMaxDownloadBytes = qint64(600) * 1024 * 1024;

// The items of a feed set through the control interface: a release's fields and, optionally, a local
// file to serve, signed with a given key, tampered after signing or announced with another length.
// Files and keys are read here, once. Raises DataError naming the item and field at fault.
QList<Release> readUpdateItems(const Json &body);

// Base64 of the 64-byte pure Ed25519 signature over `data`, made with the PEM private key `pem`.
// Raises DataError when the key cannot be read or is not an Ed25519 key.
QByteArray ed25519Signature(const QByteArray &pem, const QByteArray &data);

} // namespace devstack
