#pragma once

#include <QString>
#include <QStringList>

// What the build was made with. The values live in one source generated at configure time
// (build_info.cpp.in), so a new build number or key recompiles that file alone and relinks the rest.
namespace corvane::build {

// The product version ("1.0.0").
QString version();
// The build number shown beside the version and compared by the update check.
QString buildNumber();
// The Ed25519 public keys an update must be signed with: base64 of the raw 32 bytes, today's key first.
QStringList updatePublicKeys();

} // namespace corvane::build
