/*
 * Turns the "items" list of a feed request into Release values. parseReleases reads the common
 * fields. Each item is then checked for unknown keys and gets its length, file, signingKey and
 * tamper fields applied. Each file path is read once into a cache. It is signed with Ed25519
 * through OpenSSL when a key is given, and one byte is changed after signing when tamper is set,
 * so the signature no longer matches. Every problem raises DataError naming items[i].
 */
#include "update_items.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <memory>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

namespace devstack {

namespace {

// Deleters for unique_ptr, so the OpenSSL objects are freed on every throw path of
// ed25519Signature.
struct BioFree {
    void operator()(BIO *bio) const { BIO_free(bio); }
};
struct KeyFree {
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
struct ContextFree {
    void operator()(EVP_MD_CTX *context) const { EVP_MD_CTX_free(context); }
};

// Never asks for a passphrase: an encrypted key is refused instead of waiting on a terminal.
int noPassphrase(char *, int, int, void *) {
    return 0;
}

// The caller checks first that the key is present, since the result of find is read without
// comparing it to end(). A relative path such as "build/app.zip" is refused.
QString absolutePath(const Json &item, const char *key, const QString &where) {
    const auto it = item.find(key);
    if (!it->is_string() || !QDir::isAbsolutePath(fromStd(it->get<std::string>())))
        throw DataError(where + QStringLiteral(": \"%1\" must be an absolute path").arg(QLatin1String(key)));
    return fromStd(it->get<std::string>());
}

QByteArray readDownload(const QString &path, const QString &where) {
    const QFileInfo info(path);
    if (!info.exists())
        throw DataError(where + QStringLiteral(": no file at %1").arg(path));
    if (!info.isFile())
        throw DataError(where + QStringLiteral(": %1 is not a regular file").arg(path));
    // Checked before reading, so an oversized file is never loaded.
    if (info.size() > kMaxDownloadBytes)
        throw DataError(where + QStringLiteral(": %1 is larger than 600 MB").arg(path));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw DataError(where + QStringLiteral(": cannot read %1: %2").arg(path, file.errorString()));
    // The size is read again: the file may have grown since it was looked at.
    QByteArray bytes = file.read(kMaxDownloadBytes + 1);
    // Reading one byte past the limit shows that the file grew beyond it after the size check.
    if (bytes.size() > kMaxDownloadBytes)
        throw DataError(where + QStringLiteral(": %1 is larger than 600 MB").arg(path));
    if (file.error() != QFileDevice::NoError)
        throw DataError(where + QStringLiteral(": cannot read %1: %2").arg(path, file.errorString()));
    return bytes;
}

// Reads at most 64 KiB; a longer file is cut there, and parsing it as PEM then fails in
// ed25519Signature.
QByteArray readKey(const QString &path, const QString &where) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw DataError(where +
                        QStringLiteral(": cannot read the signing key %1: %2").arg(path, file.errorString()));
    // A PEM key is a few hundred bytes; anything far larger is not one.
    return file.read(64 * 1024);
}

} // namespace

QByteArray ed25519Signature(const QByteArray &pem, const QByteArray &data) {
    // The memory BIO reads pem in place, which stays alive for the whole call.
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.constData(), int(pem.size())));
    std::unique_ptr<EVP_PKEY, KeyFree> key;
    if (bio)
        key.reset(PEM_read_bio_PrivateKey(bio.get(), nullptr, noPassphrase, nullptr));
    // The reasons stay in OpenSSL's queue of this thread unless taken out.
    ERR_clear_error();
    if (!key)
        throw DataError(QStringLiteral("not a PEM private key without a passphrase"));
    // Any other key type, RSA for instance, is refused even when it parsed.
    if (EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_ED25519)
        throw DataError(QStringLiteral("not an Ed25519 key"));
    std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
    // An Ed25519 signature is 64 bytes. Ed25519 signs in one shot without a separate digest, hence
    // the null digest and the single EVP_DigestSign call.
    QByteArray signature(64, Qt::Uninitialized);
    size_t length = size_t(signature.size());
    const bool signedOk =
        context && EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
        EVP_DigestSign(context.get(), reinterpret_cast<unsigned char *>(signature.data()), &length,
                       reinterpret_cast<const unsigned char *>(data.constData()), size_t(data.size())) == 1 &&
        length == 64;
    // Cleared again so that a failed signing leaves no reasons queued on this thread.
    ERR_clear_error();
    if (!signedOk)
        throw DataError(QStringLiteral("signing failed"));
    // Standard base64 with padding, not the URL form: 64 bytes give 88 characters.
    return signature.toBase64();
}

QList<Release> readUpdateItems(const Json &body) {
    const auto list = body.find("items");
    if (list == body.end())
        throw DataError(QStringLiteral("\"items\" is missing"));
    // items[i] and list->at(i) are used as the same entry, which relies on parseReleases returning
    // one Release per entry in order.
    QList<Release> items = parseReleases(*list, QStringLiteral("items"));

    static const QSet<QString> known = {QStringLiteral("version"),
                                        QStringLiteral("shortVersionString"),
                                        QStringLiteral("title"),
                                        QStringLiteral("os"),
                                        QStringLiteral("pubDate"),
                                        QStringLiteral("minimumSystemVersion"),
                                        QStringLiteral("criticalUpdate"),
                                        QStringLiteral("phasedRolloutInterval"),
                                        QStringLiteral("url"),
                                        QStringLiteral("file"),
                                        QStringLiteral("signingKey"),
                                        QStringLiteral("tamper"),
                                        QStringLiteral("length")};
    // One read per file, however many items offer it.
    QHash<QString, QByteArray> files;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const Json &item = list->at(size_t(i));
        const QString where = QStringLiteral("items[%1]").arg(i);
        // A misspelt field would quietly give an unsigned or untampered item.
        for (auto it = item.begin(); it != item.end(); ++it) {
            if (!known.contains(fromStd(it.key())))
                throw DataError(where + QStringLiteral(": unknown field \"%1\"").arg(fromStd(it.key())));
        }
        Release &release = items[i];
        // Values such as 12.5 or -1 are refused.
        if (const auto it = item.find("length"); it != item.end()) {
            if (!it->is_number_integer() || it->get<qint64>() < 0)
                throw DataError(where + QStringLiteral(": \"length\" must be a whole number from 0"));
            release.length = it->get<qint64>();
        }
        bool tamper = false;
        if (const auto it = item.find("tamper"); it != item.end()) {
            if (!it->is_boolean())
                throw DataError(where + QStringLiteral(": \"tamper\" must be true or false"));
            tamper = it->get<bool>();
        }
        const bool hasKey = item.contains("signingKey");
        // An item without a file keeps no download. A key or tamper flag without a file is an
        // error rather than being ignored.
        if (!item.contains("file")) {
            if (hasKey || tamper)
                throw DataError(where + QStringLiteral(": \"signingKey\" and \"tamper\" need a \"file\""));
            continue;
        }

        const QString path = absolutePath(item, "file", where);
        const auto cached = files.constFind(path);
        // A second item naming the same path reuses the cached bytes, which QByteArray shares
        // without copying.
        QByteArray bytes = cached != files.constEnd() ? *cached : readDownload(path, where);
        files.insert(path, bytes);
        ReleaseDownload download{QFileInfo(path).fileName(), bytes, {}};
        // The signature is made over the untampered bytes, so tampering afterwards makes it fail
        // to verify.
        if (hasKey) {
            const QString keyPath = absolutePath(item, "signingKey", where);
            const QByteArray pem = readKey(keyPath, where);
            try {
                download.signature = ed25519Signature(pem, bytes);
            } catch (const DataError &error) {
                throw DataError(where +
                                QStringLiteral(": the signing key %1: %2").arg(keyPath, error.message()));
            }
        }
        if (tamper) {
            // A file of 0 bytes has no middle byte to change.
            if (bytes.isEmpty())
                throw DataError(where + QStringLiteral(": an empty file has no byte to change"));
            // Detaches from the shared copy: the untampered bytes stay for other items of the same file.
            const qsizetype middle = bytes.size() / 2;
            // Flips the lowest bit of the middle byte: for a 10-byte file, index 5 changes from
            // 0x41 to 0x40.
            download.bytes[middle] = char(download.bytes.at(middle) ^ 0x01);
        }
        release.download = std::move(download);
    }
    return items;
}

} // namespace devstack
