/*
 * Builds the identity server's two token requests: a token exchange that trades a Google access
 * token for the server's own tokens, and a refresh. Both go to the realm's OpenID Connect token
 * path with a form-encoded body. Each body carries the client id and the revealed client secret.
 */
#include "keycloak_query.h"

namespace corvane {

namespace {
const QString kFormContentType = QStringLiteral("application/x-www-form-urlencoded");
} // namespace

// The Google access token is sent twice: in the body as subject_token and in a header of the same
// name.
KeycloakQuery KeycloakQuery::tokens(const AppConfig &config, const QString &googleAccessToken) {
    return KeycloakQuery(tokenPath(config.identityRealm), tokensHeadersBuilder(googleAccessToken),
                         tokensBodyBuilder(config, googleAccessToken));
}

KeycloakQuery KeycloakQuery::refresh(const AppConfig &config, const QString &refreshToken) {
    return KeycloakQuery(tokenPath(config.identityRealm), refreshHeadersBuilder(),
                         refreshBodyBuilder(config, refreshToken));
}

// The realm is inserted as it is, without escaping. For example, realm staff gives
// /auth/realms/staff/protocol/openid-connect/token.
QString KeycloakQuery::tokenPath(const QString &realm) {
    return QStringLiteral("/auth/realms/%1/protocol/openid-connect/token").arg(realm);
}

// A token exchange of an external token: subject_issuer names google, and subject_token_type marks
// the subject token as an access token.
TextPairs KeycloakQuery::tokensBodyBuilder(const AppConfig &config, const QString &googleAccessToken) {
    return {
        {QStringLiteral("client_id"), config.identityClientId},
        {QStringLiteral("client_secret"), config.identityClientSecret.reveal()},
        {QStringLiteral("grant_type"), QStringLiteral("urn:ietf:params:oauth:grant-type:token-exchange")},
        {QStringLiteral("subject_issuer"), QStringLiteral("google")},
        {QStringLiteral("subject_token_type"),
         QStringLiteral("urn:ietf:params:oauth:token-type:access_token")},
        {QStringLiteral("subject_token"), googleAccessToken},
    };
}

TextPairs KeycloakQuery::tokensHeadersBuilder(const QString &googleAccessToken) {
    return {
        {QStringLiteral("subject_token"), googleAccessToken},
        {QStringLiteral("content-type"), kFormContentType},
    };
}

TextPairs KeycloakQuery::refreshBodyBuilder(const AppConfig &config, const QString &refreshToken) {
    return {
        {QStringLiteral("client_id"), config.identityClientId},
        {QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
        {QStringLiteral("refresh_token"), refreshToken},
        {QStringLiteral("client_secret"), config.identityClientSecret.reveal()},
    };
}

// Unlike the exchange, the refresh sends only the content-type header.
TextPairs KeycloakQuery::refreshHeadersBuilder() {
    return {{QStringLiteral("content-type"), kFormContentType}};
}

} // namespace corvane
