/*
 * Serves one realm's OpenID Connect token endpoint: route checks path, realm, method, content
 * type, duplicate fields and client credentials, then hands the form to exchange or refresh. Both
 * end in issue, which builds access and refresh claim sets and returns them as a token response.
 * exchange accepts a still-valid token from the shared googleTokens table; refresh accepts a
 * refresh token that passes checkToken. Every failure is an OAuth error body from oauthError.
 */
#include "identity_server.h"

#include <QRegularExpression>
#include <QUuid>

namespace devstack {

namespace {

constexpr auto kTokenExchange = "urn:ietf:params:oauth:grant-type:token-exchange";
constexpr auto kAccessTokenType = "urn:ietf:params:oauth:token-type:access_token";

// A stable user id per e-mail, the way an identity server keeps one per federated user.
QString userId(const Account &account) {
    // Version-5 UUIDs are name-based, so the same lowercased e-mail always yields the same id.
    // "Ann@Corp" and "ann@corp" give one user.
    static const QUuid ns(QStringLiteral("6c1f4a8e-2f0b-4e63-9a8f-5d1e2c3b4a59"));
    return QUuid::createUuidV5(ns, account.email.toLower()).toString(QUuid::WithoutBraces);
}

} // namespace

// Builds an OAuth error body with the given status, e.g. 400 with
// {"error":"invalid_request","error_description":...}.
Reply oauthError(int status, const char *error, const QString &description) {
    return Reply::json({{"error", error}, {"error_description", toStd(description)}}, status);
}

IdentityServer::IdentityServer(DevstackState *state, QObject *parent)
    : StandInServer(QStringLiteral("identity"), state, parent) {}

// Only the client's realm is served, so this is the one path route accepts.
QString IdentityServer::tokenPath() const {
    return QStringLiteral("/auth/realms/%1/protocol/openid-connect/token").arg(m_state->client.realm);
}

QString IdentityServer::issuer() const {
    return baseUrl().toString() + QStringLiteral("/auth/realms/") + m_state->client.realm;
}

Reply IdentityServer::route(const QHttpServerRequest &request) {
    static const QRegularExpression tokenPattern(
        QStringLiteral("^/auth/realms/([^/]+)/protocol/openid-connect/token$"));
    // The first capture is the realm name, compared next against the configured realm.
    const auto match = tokenPattern.match(request.url().path());
    if (!match.hasMatch())
        return Reply::json({{"error", "Unable to find matching target resource method"}}, 404);
    if (match.captured(1) != m_state->client.realm)
        return Reply::json({{"error", "Realm does not exist"}}, 404);
    if (request.method() != QHttpServerRequest::Method::Post)
        return Reply::json({{"error", "HTTP 405 Method Not Allowed"}}, 405);
    // Lowercased prefix match, so "application/x-www-form-urlencoded; charset=UTF-8" is accepted
    // too.
    if (!request.value(QByteArrayLiteral("Content-Type"))
             .toLower()
             .startsWith("application/x-www-form-urlencoded"))
        return oauthError(400, "invalid_request",
                          QStringLiteral("The body must be a form (application/x-www-form-urlencoded)."));

    QByteArray body = request.body();
    // QUrlQuery does not turn '+' into a space, so it is rewritten first: "a+b" becomes "a%20b"
    // and decodes to "a b". A literal plus arrives as "%2B" and is untouched.
    body.replace('+', "%20");
    const QUrlQuery form(QString::fromUtf8(body));
    // Any key sent twice rejects the whole form, so no field is ambiguous about which value wins.
    for (const auto &item : form.queryItems()) {
        if (form.allQueryItemValues(item.first).size() > 1)
            return oauthError(400, "invalid_request",
                              QStringLiteral("Duplicated form parameter: ") + item.first);
    }
    auto field = [&](const char *key) {
        return form.queryItemValue(QLatin1String(key), QUrl::FullyDecoded);
    };

    // Client credentials are checked before grant_type, so a wrong secret gives 401 even when
    // grant_type is missing.
    if (field("client_id") != m_state->client.clientId ||
        field("client_secret") != m_state->client.clientSecret)
        return oauthError(401, "invalid_client",
                          QStringLiteral("Invalid client or Invalid client credentials"));

    const QString grant = field("grant_type");
    if (grant.isEmpty())
        return oauthError(400, "invalid_request", QStringLiteral("Missing form parameter: grant_type"));
    if (grant == QLatin1String(kTokenExchange))
        return exchange(form);
    if (grant == QLatin1String("refresh_token"))
        return refresh(form);
    return oauthError(400, "unsupported_grant_type", QStringLiteral("Unsupported grant_type"));
}

Reply IdentityServer::exchange(const QUrlQuery &form) {
    auto field = [&](const char *key) {
        return form.queryItemValue(QLatin1String(key), QUrl::FullyDecoded);
    };
    if (field("subject_issuer") != QLatin1String("google"))
        return oauthError(400, "invalid_request", QStringLiteral("Invalid subject_issuer"));
    // subject_token_type may be left out; when it is given it must be the access-token type.
    if (form.hasQueryItem(QStringLiteral("subject_token_type")) &&
        field("subject_token_type") != QLatin1String(kAccessTokenType))
        return oauthError(400, "invalid_request", QStringLiteral("Unsupported subject_token_type"));
    const QString subjectToken = field("subject_token");
    if (subjectToken.isEmpty())
        return oauthError(400, "invalid_request", QStringLiteral("Missing form parameter: subject_token"));

    // The subject token is checked with the account service that issued it.
    const auto grant = m_state->googleTokens.constFind(subjectToken);
    // The token is dead at its expiry second: with expiresAt 1000 and now 1000 it is rejected.
    if (grant == m_state->googleTokens.constEnd() || grant->expiresAt <= m_state->now())
        return oauthError(400, "invalid_grant", QStringLiteral("Invalid token"));
    const Account *account = m_state->accountBySub(grant->sub);
    if (!account)
        return oauthError(400, "invalid_grant", QStringLiteral("User not found"));
    // A fresh random session id starts a new session; refresh later reuses it from the sid claim.
    return issue(*account, QUuid::createUuid().toString(QUuid::WithoutBraces));
}

Reply IdentityServer::refresh(const QUrlQuery &form) {
    const QString token = form.queryItemValue(QStringLiteral("refresh_token"), QUrl::FullyDecoded);
    if (token.isEmpty())
        return oauthError(400, "invalid_request", QStringLiteral("Missing form parameter: refresh_token"));
    QString problem;
    const auto claims = checkToken(token, "Refresh", &problem);
    if (!claims)
        return oauthError(400, "invalid_grant", problem);
    // The account is found again by the e-mail claim, so an account removed since issue fails with
    // "User not found".
    const Account *account = m_state->accountByEmail(stringOr(*claims, "email"));
    if (!account)
        return oauthError(400, "invalid_grant", QStringLiteral("User not found"));
    // Passing the old sid keeps session_state unchanged across every refresh of one sign-in.
    return issue(*account, stringOr(*claims, "sid"));
}

Reply IdentityServer::issue(const Account &account, const QString &sessionState) {
    const qint64 now = m_state->now();
    const TokenLifetimes &lifetimes = m_state->lifetimes;
    // Claims shared by both tokens; update appends them after each token's own keys without
    // overlap.
    const Json common = {{"iss", toStd(issuer())},
                         {"sub", toStd(userId(account))},
                         {"azp", toStd(m_state->client.clientId)},
                         {"sid", toStd(sessionState)},
                         {"scope", "openid email profile"},
                         {"email", toStd(account.email)}};
    // exp is now plus the lifetime: with now 1000 and identityAccess 300, exp is 1300 and
    // expires_in 300.
    Json access = {{"exp", now + lifetimes.identityAccess},
                   {"iat", now},
                   {"jti", toStd(QUuid::createUuid().toString(QUuid::WithoutBraces))},
                   {"typ", "Bearer"},
                   {"aud", "account"}};
    access.update(common);
    access["email_verified"] = true;
    access["name"] = toStd(account.name());
    access["preferred_username"] = toStd(account.email.toLower());
    access["given_name"] = toStd(account.givenName);
    access["family_name"] = toStd(account.familyName);
    const QString refreshId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The refresh token's jti is recorded in refreshTokenIds before the token is signed.
    m_state->refreshTokenIds.insert(refreshId);
    Json refresh = {{"exp", now + lifetimes.identityRefresh},
                    {"iat", now},
                    {"jti", toStd(refreshId)},
                    {"typ", "Refresh"},
                    {"aud", toStd(issuer())}};
    refresh.update(common);

    const QString accessToken = m_state->remember(QStringLiteral("identityAccess"),
                                                  QString::fromLatin1(m_state->identitySigner.sign(access)));
    const QString refreshToken = m_state->remember(
        QStringLiteral("identityRefresh"), QString::fromLatin1(m_state->identitySigner.sign(refresh)));
    return Reply::json({{"access_token", toStd(accessToken)},
                        {"expires_in", lifetimes.identityAccess},
                        {"refresh_expires_in", lifetimes.identityRefresh},
                        {"refresh_token", toStd(refreshToken)},
                        {"token_type", "Bearer"},
                        {"not-before-policy", 0},
                        {"session_state", toStd(sessionState)},
                        {"scope", "openid email profile"}});
}

// error must point to a string: it is passed to verify and set on each later failure.
std::optional<Json> IdentityServer::checkToken(const QString &token, const char *type, QString *error,
                                               bool acceptExpired) const {
    auto claims = m_state->identitySigner.verify(token.toLatin1(), error);
    if (!claims)
        return std::nullopt;
    // Type, client and issuer must all match, so a Bearer token cannot be used as a refresh token.
    if (stringOr(*claims, "typ") != QLatin1String(type) ||
        stringOr(*claims, "azp") != m_state->client.clientId || stringOr(*claims, "iss") != issuer()) {
        *error = QStringLiteral("Invalid token type or client");
        return std::nullopt;
    }
    if (!acceptExpired && TokenSigner::isExpired(*claims, m_state->now())) {
        *error = QStringLiteral("Token is not active");
        return std::nullopt;
    }
    // Revocation is checked only for refresh tokens, and even when acceptExpired is set.
    if (qstrcmp(type, "Refresh") == 0 && m_state->isRevoked(*claims)) {
        *error = QStringLiteral("Token has been revoked");
        return std::nullopt;
    }
    return claims;
}

} // namespace devstack
