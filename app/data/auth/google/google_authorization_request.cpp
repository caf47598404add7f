/*
 * Builds a Google authorization request that uses PKCE. Random texts for the verifier, state and
 * nonce come from the system's random generator, and the verifier's S256 challenge is sent in
 * their place. fresh() makes the values but leaves redirectUri empty. The caller fills it in, and
 * url() then appends every parameter, fully percent-encoded, to the endpoint's existing query.
 */
#include "google_authorization_request.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <utility>

namespace corvane::google {

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
static_assert(sizeof(kAlphabet) - 1 == 64, "six random bits pick one character, so no character is favoured");
} // namespace

QString randomText(int length) {
    QString text;
    text.reserve(length);
    QRandomGenerator *random = QRandomGenerator::system();
    for (int i = 0; i < length; ++i)
        text.append(QLatin1Char(kAlphabet[random->generate() & 63u]));
    return text;
}

QString codeChallenge(const QString &verifier) {
    // randomText() yields only ASCII characters, so the Latin-1 bytes are the ASCII bytes. The
    // 32-byte digest becomes 43 base64url characters once the padding is left off.
    const QByteArray digest = QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256);
    return QString::fromLatin1(
        digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// redirectUri must be set before url() is called; until then redirect_uri is sent as an empty
// value.
AuthorizationRequest AuthorizationRequest::fresh(QString clientId, std::optional<QString> loginHint) {
    return {.clientId = std::move(clientId),
            .redirectUri = {},
            .codeVerifier = randomText(),
            .state = randomText(),
            .nonce = randomText(),
            .loginHint = std::move(loginHint)};
}

QUrl AuthorizationRequest::url(const QUrl &endpoint) const {
    QList<std::pair<const char *, QString>> parameters = {
        {"client_id", clientId},
        {"redirect_uri", redirectUri.toString(QUrl::FullyEncoded)},
        {"response_type", QStringLiteral("code token id_token")},
        {"scope", QStringLiteral("openid email profile")},
        {"code_challenge", codeChallenge(codeVerifier)},
        {"code_challenge_method", QStringLiteral("S256")},
        {"state", state},
        {"nonce", nonce},
        {"include_granted_scopes", QStringLiteral("true")},
        {"prompt", QStringLiteral("select_account")},
    };
    // The hint goes last, and only when one is given.
    if (loginHint)
        parameters.append({"login_hint", *loginHint});

    // Every value is percent-encoded in full: a "+" or "&" in a hint must reach the server as itself.
    QByteArray query = endpoint.query(QUrl::FullyEncoded).toLatin1();
    for (const auto &[key, value] : std::as_const(parameters)) {
        if (!query.isEmpty())
            query += '&';
        query += key;
        query += '=';
        query += QUrl::toPercentEncoding(value);
    }
    QUrl url = endpoint;
    // The text is already percent-encoded. In StrictMode, an invalid encoding makes the URL
    // invalid instead of being corrected.
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return url;
}

} // namespace corvane::google
