#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>

namespace corvane::testing {

inline QString base64Url(const QByteArray &bytes) {
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// A token as the identity server and the backend issue them; only the payload matters to the client.
inline QString tokenWithPayload(const QByteArray &payload) {
    return base64Url(R"({"alg":"RS256","typ":"JWT"})") + QLatin1Char('.') + base64Url(payload) +
           QStringLiteral(".c2lnbmF0dXJl");
}

inline QString accessToken(qint64 issuedAt, qint64 expiresAt) {
    return tokenWithPayload(
        QStringLiteral(R"({"sub":"emp-1","iat":%1,"exp":%2})").arg(issuedAt).arg(expiresAt).toUtf8());
}

inline QString refreshToken(qint64 expiresAt) {
    return tokenWithPayload(QStringLiteral(R"({"typ":"Refresh","exp":%1})").arg(expiresAt).toUtf8());
}

// The instant every session test starts from, on a clock that stands still unless a test moves it.
constexpr qint64 kNow = 1'700'000'000;

inline std::chrono::microseconds atSeconds(qint64 seconds, qint64 extraMicroseconds = 0) {
    return std::chrono::seconds(seconds) + std::chrono::microseconds(extraMicroseconds);
}

} // namespace corvane::testing
