/*
 * Decodes only the payload segment of a JSON Web Token, base64url then UTF-8 then JSON, and reads
 * its time claims as whole seconds; header and signature stay unread. Failures are reported as
 * TokenPayloadError.
 */
#include "token_payload.h"

#include <QStringDecoder>
#include <cmath>

namespace corvane {

namespace {

// About 126,000 years either side of the epoch: differences and sums of two such instants, in
// microseconds, still fit 64 bits. A larger claim is no instant any token means.
constexpr qint64 kMaxSeconds = 4'000'000'000'000LL;

QByteArray decodeBase64Url(QByteArray text) {
    // A length of 4n + 1 cannot encode whole bytes; other lengths are padded with '=' so the
    // strict decoder takes unpadded text, 10 characters getting two.
    if (text.size() % 4 == 1)
        throw TokenPayloadError(QStringLiteral("Invalid payload"));
    while (text.size() % 4 != 0)
        text.append('=');
    auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::Base64UrlEncoding |
                                                            QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw TokenPayloadError(QStringLiteral("Invalid payload"));
    return *decoded;
}

const Json &claim(const Json &claims, const char *name) {
    const auto it = claims.find(name);
    if (it == claims.end())
        throw TokenPayloadError(QStringLiteral("The token has no \"%1\" claim").arg(QLatin1String(name)));
    return *it;
}

[[noreturn]] void outOfRange(const char *name) {
    throw TokenPayloadError(QStringLiteral("The \"%1\" claim is out of range").arg(QLatin1String(name)));
}

qint64 integerSeconds(const Json &value, const char *name) {
    // Tested before get<qint64>, since an unsigned value past the signed range would wrap negative
    // and slip past the next test.
    if (value.is_number_unsigned() && value.get<quint64>() > quint64(kMaxSeconds))
        outOfRange(name);
    const qint64 seconds = value.get<qint64>();
    if (seconds > kMaxSeconds || seconds < -kMaxSeconds)
        outOfRange(name);
    return seconds;
}

} // namespace

TokenPayload TokenPayload::read(const QString &token) {
    const QStringList parts = token.split(QLatin1Char('.'));
    if (parts.size() != 3)
        throw TokenPayloadError(QStringLiteral("Invalid token"));

    const QByteArray bytes = decodeBase64Url(parts[1].toLatin1());
    // hasError() is checked after decoding, so malformed UTF-8 fails rather than being replaced.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (utf8.hasError())
        throw TokenPayloadError(QStringLiteral("Invalid payload"));
    Json claims;
    try {
        // Parse errors collapse into the same message as other payload failures.
        claims = json::parse(text);
    } catch (const JsonDecodeError &) {
        throw TokenPayloadError(QStringLiteral("Invalid payload"));
    }
    if (!claims.is_object())
        throw TokenPayloadError(QStringLiteral("Invalid payload"));
    return TokenPayload(std::move(claims));
}

qint64 TokenPayload::expiresAtSeconds() const {
    const Json &value = claim(m_claims, "exp");
    if (value.is_number_integer())
        return integerSeconds(value, "exp");
    if (!value.is_number_float())
        throw TokenPayloadError(QStringLiteral("The \"exp\" claim is not a number"));
    // Truncates toward zero: 1.9 gives 1, -1.9 gives -1; NaN and infinities fail the finite test.
    const double seconds = std::trunc(value.get<double>());
    if (!std::isfinite(seconds) || std::abs(seconds) > double(kMaxSeconds))
        outOfRange("exp");
    return qint64(seconds);
}

qint64 TokenPayload::issuedAtSeconds() const {
    const Json &value = claim(m_claims, "iat");
    // Unlike exp, a fractional iat is refused.
    if (!value.is_number_integer())
        throw TokenPayloadError(QStringLiteral("The \"iat\" claim is not an integer"));
    return integerSeconds(value, "iat");
}

} // namespace corvane
