/*
 * Issues and checks HS256 tokens. sign base64url-encodes a fixed header and the claims and appends
 * an HMAC-SHA256 over both under a 32-byte key that the constructor draws from the system random
 * generator. verify splits the token and requires alg HS256. It recomputes the MAC over the first
 * two segments, compares decoded bytes, then hands the token to readPayload. readPayload decodes
 * the claims without any signature check. isExpired treats a missing or non-numeric exp as
 * expired.
 */
#include "token_signer.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

namespace devstack {

namespace {

// The URL-safe alphabet without '=' padding, as the compact token form uses.
constexpr auto kBase64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

// Any character outside the alphabet rejects the whole segment instead of being skipped.
std::optional<QByteArray> decodeSegment(const QByteArray &segment) {
    const auto result = QByteArray::fromBase64Encoding(segment, QByteArray::Base64UrlEncoding |
                                                                    QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return *result;
}

} // namespace

// 32 random bytes give 43 characters, since no padding is appended.
QByteArray randomToken(int bytes) {
    QByteArray data(bytes, Qt::Uninitialized);
    for (char &c : data)
        c = char(QRandomGenerator::system()->bounded(256));
    return data.toBase64(kBase64Url);
}

// Decoding the token again yields the raw 32 random bytes used as the HMAC key.
TokenSigner::TokenSigner() : m_key(QByteArray::fromBase64(randomToken(32), QByteArray::Base64UrlEncoding)) {}

QByteArray TokenSigner::sign(const Json &claims) const {
    const Json header = {{"alg", "HS256"}, {"typ", "JWT"}};
    const QByteArray signingInput =
        dump(header).toBase64(kBase64Url) + '.' + dump(claims).toBase64(kBase64Url);
    const QByteArray signature =
        QMessageAuthenticationCode::hash(signingInput, m_key, QCryptographicHash::Sha256)
            .toBase64(kBase64Url);
    return signingInput + '.' + signature;
}

std::optional<Json> TokenSigner::readPayload(const QByteArray &token) {
    const QList<QByteArray> parts = token.split('.');
    if (parts.size() != 3)
        return std::nullopt;
    const auto payload = decodeSegment(parts.at(1));
    if (!payload)
        return std::nullopt;
    auto claims = parseJson(*payload);
    if (!claims || !claims->is_object())
        return std::nullopt;
    return claims;
}

std::optional<Json> TokenSigner::verify(const QByteArray &token, QString *error) const {
    auto fail = [error](const QString &message) -> std::optional<Json> {
        if (error)
            *error = message;
        return std::nullopt;
    };
    const QList<QByteArray> parts = token.split('.');
    if (parts.size() != 3)
        return fail(QStringLiteral("malformed token"));
    const auto header = decodeSegment(parts.at(0));
    const auto headerJson = header ? parseJson(*header) : std::nullopt;
    // Any other alg, or none given, is refused before the signature is computed.
    if (!headerJson || !headerJson->is_object() || stringOr(*headerJson, "alg") != QLatin1String("HS256"))
        return fail(QStringLiteral("unsupported token header"));
    const QByteArray expected =
        QMessageAuthenticationCode::hash(parts.at(0) + '.' + parts.at(1), m_key, QCryptographicHash::Sha256)
            .toBase64(kBase64Url);
    const auto given = decodeSegment(parts.at(2));
    const auto wanted = decodeSegment(expected);
    // Both sides are decoded, so the bytes are compared, not their text.
    if (!given || *given != *wanted)
        return fail(QStringLiteral("invalid signature"));
    auto claims = readPayload(token);
    if (!claims)
        return fail(QStringLiteral("malformed payload"));
    return claims;
}

// An exp equal to now already counts as expired: exp 1000 at now 1000 gives true.
bool TokenSigner::isExpired(const Json &claims, qint64 nowSeconds) {
    const auto it = claims.find("exp");
    if (it == claims.end() || !it->is_number())
        return true;
    return it->get<double>() <= double(nowSeconds);
}

} // namespace devstack
