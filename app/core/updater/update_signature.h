#pragma once

#include "core/exceptions/corvane_error.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace corvane {

// A public key that cannot be an Ed25519 key: not strict base64, or not 32 bytes.
class UpdateKeyError : public CorvaneError {
public:
    using CorvaneError::CorvaneError;
};

// Decides whether a downloaded update may be used: its bytes must carry a pure Ed25519 signature (base64
// of the 64 bytes, as the feed gives it) made with the private half of one of the trusted public keys.
// Two keys may be trusted at once, so a new key can be built in before the feed switches to it.
class UpdateSignatureVerifier {
public:
    // Keys as base64 of the raw 32 bytes. Raises UpdateKeyError for a key that is not one, or no key.
    static UpdateSignatureVerifier fromBase64(const QStringList &keys);
    // The keys built into this program (build::updatePublicKeys()).
    static UpdateSignatureVerifier builtIn();

    // True when the signature verifies over the data with one of the keys. A signature that is not
    // strict base64 of 64 bytes is false, and so logged.
    bool verify(QByteArrayView data, const QString &base64Signature) const;
    // The same over a file's bytes, mapped rather than read (an update may be hundreds of megabytes).
    // A file that cannot be opened or mapped, or is empty, is false.
    bool verifyFile(const QString &path, const QString &base64Signature) const;

private:
    explicit UpdateSignatureVerifier(QList<QByteArray> keys) : m_keys(std::move(keys)) {}

    static std::optional<QByteArray> decodeSignature(const QString &base64Signature);
    bool verifyDecoded(QByteArrayView data, const QByteArray &signature) const;

    QList<QByteArray> m_keys; // raw 32-byte public keys
};

} // namespace corvane
