/*
 * Checks Ed25519 signatures over update data with OpenSSL against a list of raw public keys.
 * fromBase64 turns each configured key into its 32 raw bytes and refuses the whole list if any one
 * is malformed; builtIn does so for the keys of the build. A signature is decoded once, strictly,
 * and tried against each key in turn, accepted on the first match. verifyFile maps the file into
 * memory so that it is verified whole without being read into a QByteArray.
 */
#include "update_signature.h"

#include "core/config/build_info.h"
#include "core/logging/log_categories.h"

#include <QFile>
#include <memory>
#include <openssl/err.h>
#include <openssl/evp.h>

namespace corvane {

namespace {

// Sizes fixed by Ed25519: a raw public key is 32 bytes, a signature 64.
constexpr qsizetype kPublicKeySize = 32;
constexpr qsizetype kSignatureSize = 64;

// Deleters let unique_ptr free OpenSSL objects on every return path.
struct PkeyDeleter {
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
struct MdContextDeleter {
    void operator()(EVP_MD_CTX *context) const { EVP_MD_CTX_free(context); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyDeleter>;
using MdContextPtr = std::unique_ptr<EVP_MD_CTX, MdContextDeleter>;

// Strict base64: the alphabet, with its padding, and nothing that decodes the same written otherwise
// (no missing "=", no spare bits set, no white space).
std::optional<QByteArray> decodeStrictBase64(const QString &text) {
    const QByteArray encoded = text.toLatin1();
    // A character outside Latin-1 does not survive the round trip, so such text is refused before
    // decoding instead of turning into other bytes.
    if (QString::fromLatin1(encoded) != text)
        return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
    // Re-encoding and comparing refuses every other spelling of the same bytes: "QQ" decodes to
    // "A" but re-encodes as "QQ==", so it is refused.
    if (!decoded || decoded.decoded.toBase64() != encoded)
        return std::nullopt;
    return decoded.decoded;
}

bool verifyWithKey(const QByteArray &publicKey, QByteArrayView data, const QByteArray &signature) {
    // A key of the wrong length gives null here, and the check below then fails.
    const PkeyPtr key(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char *>(publicKey.constData()),
        static_cast<size_t>(publicKey.size())));
    const MdContextPtr context(EVP_MD_CTX_new());
    // Ed25519 hashes inside the signature scheme: no digest is named, and the data goes in whole.
    static const unsigned char kNoData = 0;
    // An empty view may carry a null data pointer; a pointer to a static byte is passed instead,
    // with length zero.
    const auto *bytes = data.isEmpty() ? &kNoData : reinterpret_cast<const unsigned char *>(data.data());
    // Each step runs only when the one before succeeded, so a null key or context never reaches
    // OpenSSL.
    const bool verified =
        key && context && EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
        EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char *>(signature.constData()),
                         static_cast<size_t>(signature.size()), bytes, static_cast<size_t>(data.size())) == 1;
    // A mismatch leaves its reason in this thread's OpenSSL error queue, where the next TLS
    // connection would find it.
    ERR_clear_error();
    return verified;
}

} // namespace

UpdateSignatureVerifier UpdateSignatureVerifier::fromBase64(const QStringList &keys) {
    if (keys.isEmpty())
        throw UpdateKeyError(QStringLiteral("No update public key is given"));
    QList<QByteArray> raw;
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const std::optional<QByteArray> key = decodeStrictBase64(keys.at(i));
        // The error names the key by its position counting from 1 and shows at most its first 64
        // characters.
        if (!key || key->size() != kPublicKeySize)
            throw UpdateKeyError(
                QStringLiteral("Update public key %1 (\"%2\") is not base64 of a 32-byte Ed25519 key")
                    .arg(i + 1)
                    .arg(keys.at(i).left(64)));
        raw.append(*key);
    }
    return UpdateSignatureVerifier(std::move(raw));
}

UpdateSignatureVerifier UpdateSignatureVerifier::builtIn() {
    return fromBase64(build::updatePublicKeys());
}

std::optional<QByteArray> UpdateSignatureVerifier::decodeSignature(const QString &base64Signature) {
    std::optional<QByteArray> signature = decodeStrictBase64(base64Signature);
    if (!signature) {
        qCWarning(lcUpdater, "Update signature refused: it is not base64 (%lld characters)",
                  static_cast<long long>(base64Signature.size()));
        return std::nullopt;
    }
    if (signature->size() != kSignatureSize) {
        qCWarning(lcUpdater, "Update signature refused: %lld bytes instead of 64",
                  static_cast<long long>(signature->size()));
        return std::nullopt;
    }
    return signature;
}

bool UpdateSignatureVerifier::verifyDecoded(QByteArrayView data, const QByteArray &signature) const {
    // Keys are tried in order, and any one of them verifying is enough.
    for (const QByteArray &key : m_keys) {
        if (verifyWithKey(key, data, signature))
            return true;
    }
    qCWarning(lcUpdater, "Update signature does not verify with any of the %lld trusted keys",
              static_cast<long long>(m_keys.size()));
    return false;
}

bool UpdateSignatureVerifier::verify(QByteArrayView data, const QString &base64Signature) const {
    const std::optional<QByteArray> signature = decodeSignature(base64Signature);
    return signature && verifyDecoded(data, *signature);
}

bool UpdateSignatureVerifier::verifyFile(const QString &path, const QString &base64Signature) const {
    const std::optional<QByteArray> signature = decodeSignature(base64Signature);
    if (!signature)
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcUpdater, "Update file %s cannot be opened: %s", qUtf8Printable(path),
                  qUtf8Printable(file.errorString()));
        return false;
    }
    const qint64 size = file.size();
    // An empty file is refused before mapping, since mapping zero bytes fails.
    if (size <= 0) {
        qCWarning(lcUpdater, "Update file %s is empty", qUtf8Printable(path));
        return false;
    }
    // Unmapped by the QFile's destructor.
    const uchar *bytes = file.map(0, size);
    if (!bytes) {
        qCWarning(lcUpdater, "Update file %s cannot be mapped: %s", qUtf8Printable(path),
                  qUtf8Printable(file.errorString()));
        return false;
    }
    // The mapping lives as long as file, which outlasts this call.
    return verifyDecoded(QByteArrayView(bytes, static_cast<qsizetype>(size)), *signature);
}

} // namespace corvane
