/*
 * Serves the Google sign-in endpoints a desktop client uses: an account chooser page, the choice
 * that issues tokens, user info for a bearer token, and pictures. route dispatches by path. The
 * authorization and choice paths both run validate on the query, so each chooser link carries the
 * whole original request again. choose records issued values through remember, stores the opaque
 * access token with its expiry for userInfo to check, signs an ID token, and answers with a 302 to
 * the loopback redirect address carrying the results in its fragment. Two switches in the shared
 * state can pick an account automatically or damage that redirect.
 */
#include "google_server.h"

#include "pictures.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QSet>

namespace devstack {

namespace {

QString escapeHtml(const QString &text) {
    return text.toHtmlEscaped();
}

// Splits on single spaces only, dropping empty pieces, so doubled spaces are harmless and repeated
// words collapse into one; tabs are not separators.
QSet<QString> words(const QString &text) {
    const QStringList list = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return QSet<QString>(list.cbegin(), list.cend());
}

// An exact text comparison; QUrl gives an IPv6 host without brackets, so "::1" is what a [::1]
// address yields.
bool isLoopbackHost(const QString &host) {
    return host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost") ||
           host == QLatin1String("::1");
}

// Only the title is escaped here; body goes in as given, so every caller escapes whatever came
// from the request before passing it.
QString pageTemplate(const QString &title, const QString &body) {
    return QStringLiteral(
               "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>%1</title>"
               "<style>body{font-family:sans-serif;background:#f3f4f7;margin:0}"
               "main{max-width:420px;margin:64px auto;background:#fff;border-radius:12px;padding:32px;"
               "box-shadow:0 2px 12px #0002}a.account{display:block;padding:12px 16px;margin:8px 0;"
               "border:1px solid #dde;border-radius:8px;color:#223;text-decoration:none}"
               "a.account:hover{background:#eef2ff}small{color:#667}</style></head>"
               "<body><main>%2</main></body></html>\n")
        .arg(escapeHtml(title), body);
}

} // namespace

GoogleServer::GoogleServer(DevstackState *state, QObject *parent)
    : StandInServer(QStringLiteral("google"), state, parent) {}

QString GoogleServer::choosePath() const {
    // Appended to the configured authorization path, so "/auth" would give "/auth/choose".
    return m_state->client.googleAuthorizationPath + QStringLiteral("/choose");
}

Reply GoogleServer::route(const QHttpServerRequest &request) {
    const QString path = request.url().path();
    const bool get = request.method() == QHttpServerRequest::Method::Get;
    const QString &authorizePath = m_state->client.googleAuthorizationPath;
    if (path == authorizePath || path == choosePath()) {
        // Both pages take GET only; any other method gets 405 before the query is looked at.
        if (!get)
            return Reply::text(QStringLiteral("Method not allowed"), 405);
        return path == authorizePath ? chooser(request.query()) : choose(request.query());
    }
    if (path == m_state->client.googleUserInfoPath) {
        // GET and POST are both accepted; the token comes from the Authorization header either
        // way.
        if (!get && request.method() != QHttpServerRequest::Method::Post)
            return Reply::text(QStringLiteral("Method not allowed"), 405);
        return userInfo(request);
    }
    // mid(10) drops the ten characters of "/pictures/", leaving the picture name; a non-GET
    // request here falls through to 404.
    if (path.startsWith(QLatin1String("/pictures/")) && get)
        return pictureReply(path.mid(10));
    return Reply::text(QStringLiteral("Not found"), 404);
}

std::variant<GoogleServer::AuthorizationRequest, GoogleServer::RequestError>
GoogleServer::validate(const QUrlQuery &query) const {
    const QStringList single = {QStringLiteral("client_id"),      QStringLiteral("redirect_uri"),
                                QStringLiteral("response_type"),  QStringLiteral("scope"),
                                QStringLiteral("code_challenge"), QStringLiteral("code_challenge_method"),
                                QStringLiteral("state"),          QStringLiteral("nonce"),
                                QStringLiteral("prompt"),         QStringLiteral("include_granted_scopes"),
                                QStringLiteral("login_hint")};
    // A repeated parameter is refused before any value is read, since queryItemValue would
    // otherwise quietly read just one of the copies.
    for (const QString &key : single) {
        if (query.allQueryItemValues(key).size() > 1)
            return RequestError{QStringLiteral("invalid_request"),
                                QStringLiteral("Parameter \"%1\" is given more than once.").arg(key)};
    }
    auto value = [&](const char *key) {
        return query.queryItemValue(QLatin1String(key), QUrl::FullyDecoded);
    };

    // An exact, case-sensitive match against the configured client id.
    if (value("client_id") != m_state->client.googleClientId)
        return RequestError{QStringLiteral("invalid_client"),
                            QStringLiteral("The OAuth client was not found.")};

    const QString redirect = value("redirect_uri");
    const QUrl redirectUrl(redirect, QUrl::StrictMode);
    if (redirect.isEmpty() || !redirectUrl.isValid() || redirectUrl.scheme() != QLatin1String("http") ||
        !isLoopbackHost(redirectUrl.host()) || redirectUrl.port() <= 0 || redirectUrl.hasFragment() ||
        !redirectUrl.userInfo().isEmpty())
        return RequestError{
            QStringLiteral("redirect_uri_mismatch"),
            QStringLiteral("A desktop client must redirect to http on a loopback address with a "
                           "port.")};

    const QSet<QString> responseTypes = words(value("response_type"));
    const QSet<QString> allowedTypes = {QStringLiteral("code"), QStringLiteral("token"),
                                        QStringLiteral("id_token")};
    // The set must be non-empty, hold only code, token and id_token, and contain both token and
    // id_token. So "token id_token" and "code token id_token" pass, while "code id_token" fails.
    if (responseTypes.isEmpty() || !allowedTypes.contains(responseTypes) ||
        !responseTypes.contains(QStringLiteral("token")) ||
        !responseTypes.contains(QStringLiteral("id_token")))
        return RequestError{
            QStringLiteral("unsupported_response_type"),
            QStringLiteral("The response type must ask for an access token and an ID token.")};

    const QSet<QString> scopes = words(value("scope"));
    // Exactly these three scopes in any order; a repeated word collapses in the set and still
    // passes, but an extra or missing scope fails.
    if (scopes != QSet<QString>{QStringLiteral("openid"), QStringLiteral("email"), QStringLiteral("profile")})
        return RequestError{QStringLiteral("invalid_scope"),
                            QStringLiteral("The scope must be \"openid\", \"email\" and \"profile\".")};

    // Forty-three base64url characters is the unpadded length of a 32-byte SHA-256 digest, the
    // size an S256 challenge has.
    static const QRegularExpression challengePattern(QStringLiteral("^[A-Za-z0-9_-]{43}$"));
    if (value("code_challenge_method") != QLatin1String("S256"))
        return RequestError{QStringLiteral("invalid_request"),
                            QStringLiteral("The code challenge method must be S256.")};
    if (!challengePattern.match(value("code_challenge")).hasMatch())
        return RequestError{QStringLiteral("invalid_request"),
                            QStringLiteral("The code challenge must be 43 characters of base64url.")};

    // state and nonce only have to be non-empty; both are echoed back unchanged, the nonce inside
    // the ID token.
    if (value("state").isEmpty())
        return RequestError{QStringLiteral("invalid_request"),
                            QStringLiteral("Missing required parameter: state")};
    if (value("nonce").isEmpty())
        return RequestError{QStringLiteral("invalid_request"),
                            QStringLiteral("Missing required parameter: nonce")};

    // Optional parameters are checked only when present. prompt must be a non-empty subset of
    // none, consent and select_account, and none may not be combined with another value.
    if (query.hasQueryItem(QStringLiteral("prompt"))) {
        const QSet<QString> prompts = words(value("prompt"));
        const QSet<QString> allowed = {QStringLiteral("none"), QStringLiteral("consent"),
                                       QStringLiteral("select_account")};
        if (prompts.isEmpty() || !allowed.contains(prompts) ||
            (prompts.contains(QStringLiteral("none")) && prompts.size() > 1))
            return RequestError{QStringLiteral("invalid_request"),
                                QStringLiteral("Invalid parameter value for prompt.")};
    }
    if (query.hasQueryItem(QStringLiteral("include_granted_scopes"))) {
        const QString include = value("include_granted_scopes");
        if (include != QLatin1String("true") && include != QLatin1String("false"))
            return RequestError{QStringLiteral("invalid_request"),
                                QStringLiteral("Invalid parameter value for include_granted_scopes.")};
    }
    // wantsCode is set only when the response type includes code; the scope goes on exactly as
    // written, not as the normalised set.
    return AuthorizationRequest{
        redirect,       value("state"),          value("nonce"),
        value("scope"), value("code_challenge"), responseTypes.contains(QStringLiteral("code"))};
}

Reply GoogleServer::errorPage(const RequestError &error) {
    // An invalid request is answered here, never sent back to a redirect address it may not own.
    const QString body = QStringLiteral("<h1>Access blocked: authorisation error</h1><p>%1</p>"
                                        "<p><small>Error 400: <code id=\"error\">%2</code></small></p>")
                             .arg(escapeHtml(error.description), escapeHtml(error.code));
    return Reply::html(pageTemplate(QStringLiteral("Sign in - Error"), body), 400);
}

Reply GoogleServer::chooser(const QUrlQuery &query) {
    const auto checked = validate(query);
    if (const auto *error = std::get_if<RequestError>(&checked))
        return errorPage(*error);
    // With auto-choose set, no page is shown: the subject is added as the account parameter and
    // handled as if its link had been clicked. An unknown subject then gets choose's error page.
    if (!m_state->googleAutoChoose.isEmpty()) {
        QUrlQuery picked = query;
        picked.addQueryItem(QStringLiteral("account"),
                            QString::fromLatin1(QUrl::toPercentEncoding(m_state->googleAutoChoose)));
        return choose(picked);
    }

    // Each account link puts account first and then the whole original query, fully encoded, so
    // choose can validate the same request again.
    const QString original = query.query(QUrl::FullyEncoded);
    QString items;
    for (const Account &account : m_state->seed.accounts) {
        QUrlQuery pick;
        pick.addQueryItem(QStringLiteral("account"),
                          QString::fromLatin1(QUrl::toPercentEncoding(account.sub)));
        // The href is escaped for the attribute, turning & into &amp;, which the browser decodes
        // back before following the link.
        const QString href =
            choosePath() + QLatin1Char('?') + pick.query(QUrl::FullyEncoded) + QLatin1Char('&') + original;
        items +=
            QStringLiteral("<a class=\"account\" href=\"%1\"><strong>%2</strong><br><small>%3</small></a>\n")
                .arg(escapeHtml(href), escapeHtml(account.name()), escapeHtml(account.email));
    }
    const QString body =
        QStringLiteral("<h1>Choose an account</h1><p>to continue to Corvane</p>\n%1").arg(items);
    return Reply::html(pageTemplate(QStringLiteral("Sign in - Choose an account"), body));
}

Reply GoogleServer::choose(const QUrlQuery &query) {
    QUrlQuery rest = query;
    // Validation runs on the request without the added account parameter.
    rest.removeAllQueryItems(QStringLiteral("account"));
    const auto checked = validate(rest);
    if (const auto *error = std::get_if<RequestError>(&checked))
        return errorPage(*error);
    const auto &request = std::get<AuthorizationRequest>(checked);

    // Read from the unstripped query; a missing or unknown subject yields the error page rather
    // than a redirect.
    const Account *account =
        m_state->accountBySub(query.queryItemValue(QStringLiteral("account"), QUrl::FullyDecoded));
    if (!account)
        return errorPage(
            {QStringLiteral("invalid_request"), QStringLiteral("The chosen account does not exist.")});

    const qint64 now = m_state->now();
    const qint64 lifetime = m_state->lifetimes.googleAccess;
    // Expired grants are dropped on every choice, using the offset clock, so moving
    // clockOffsetSeconds forward clears them here as well as in userInfo.
    m_state->googleTokens.removeIf([now](const auto &grant) { return grant.value().expiresAt <= now; });
    m_state->remember(QStringLiteral("codeChallenge"), request.codeChallenge);
    const QString accessToken =
        m_state->remember(QStringLiteral("googleAccess"), QString::fromLatin1(randomToken(48)));
    // The grant expires at now plus the googleAccess lifetime: with now 1000 and lifetime 3600,
    // expiresAt is 4600, and userInfo refuses the token from 4600 on.
    m_state->googleTokens.insert(accessToken, GoogleGrant{account->sub, now + lifetime});

    // at_hash is the left half, 16 bytes, of the access token's SHA-256, base64url without
    // padding, as OpenID Connect defines it; it ties the ID token to this very access token.
    const QByteArray digest = QCryptographicHash::hash(accessToken.toLatin1(), QCryptographicHash::Sha256);
    // iss is this server's own base address and both aud and azp are the configured client id; iat
    // and exp come from the offset clock, so they follow clockOffsetSeconds.
    Json claims = {{"iss", toStd(baseUrl().toString())},
                   {"azp", toStd(m_state->client.googleClientId)},
                   {"aud", toStd(m_state->client.googleClientId)},
                   {"sub", toStd(account->sub)},
                   {"email", toStd(account->email)},
                   {"email_verified", true},
                   {"at_hash", digest.left(16)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
                                   .toStdString()},
                   {"nonce", toStd(request.nonce)},
                   {"name", toStd(account->name())},
                   {"given_name", toStd(account->givenName)},
                   {"family_name", toStd(account->familyName)},
                   {"iat", now},
                   {"exp", now + lifetime}};
    // The picture claim appears only when the account has one, with an address built from this
    // server's base address.
    if (!account->picture.isEmpty())
        claims["picture"] = toStd(pictureUrl(baseUrl(), account->picture).toString());
    const QByteArray idToken = m_state->googleSigner.sign(claims);
    m_state->remember(QStringLiteral("googleId"), QString::fromLatin1(idToken));
    // A hybrid request gets a code beside the tokens, as the real service sends one; the client has
    // no use for it, so it must leave no trace.
    const QString code = request.wantsCode ? m_state->remember(QStringLiteral("authorizationCode"),
                                                               QString::fromLatin1(randomToken(32)))
                                           : QString();

    // The order here is the order in the fragment; empty values are skipped below, so no code
    // appears when wantsCode is false.
    const std::pair<const char *, QString> fields[] = {{"code", code},
                                                       {"access_token", accessToken},
                                                       {"token_type", QStringLiteral("Bearer")},
                                                       {"expires_in", QString::number(lifetime)},
                                                       {"scope", request.scope},
                                                       {"id_token", QString::fromLatin1(idToken)},
                                                       {"state", request.state},
                                                       {"authuser", QStringLiteral("0")}};
    const QString &fault = m_state->googleRedirectFault;
    QString fragment;
    for (auto [key, value] : fields) {
        // With the "state" switch, the state is replaced by a fresh random value that no longer
        // matches the client's. With "no-access-token" or "no-id-token", that field is left out.
        // Any other switch value changes nothing.
        if (fault == QLatin1String("state") && qstrcmp(key, "state") == 0)
            value = QString::fromLatin1(randomToken(48));
        if ((fault == QLatin1String("no-access-token") && qstrcmp(key, "access_token") == 0) ||
            (fault == QLatin1String("no-id-token") && qstrcmp(key, "id_token") == 0))
            continue;
        if (value.isEmpty())
            continue;
        if (!fragment.isEmpty())
            fragment += QLatin1Char('&');
        // Keys go in as written and values percent-encoded, giving for example
        // "...&token_type=Bearer&expires_in=3600&...".
        fragment +=
            QLatin1String(key) + QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(value));
    }
    // The status 302 and Location header carry the result, the redirect address plus '#' and the
    // fragment; the page body only says it is redirecting.
    Reply reply = Reply::html(
        pageTemplate(QStringLiteral("Redirecting"), QStringLiteral("<p>Redirecting...</p>")), 302);
    reply.headers.append(
        {QByteArrayLiteral("Location"), (request.redirectUri + QLatin1Char('#') + fragment).toUtf8()});
    return reply;
}

Reply GoogleServer::userInfo(const QHttpServerRequest &request) const {
    auto refuse = [](const char *error) {
        Reply reply = Reply::json({{"error", error}, {"error_description", "Invalid Credentials"}}, 401);
        reply.headers.append({QByteArrayLiteral("WWW-Authenticate"),
                              QByteArrayLiteral("Bearer realm=\"accounts\", error=\"invalid_token\"")});
        return reply;
    };
    const QByteArray authorization = request.value(QByteArrayLiteral("Authorization"));
    // Needs "Bearer " followed by at least one byte; the remainder is trimmed before it is looked
    // up as the token.
    if (!authorization.startsWith("Bearer ") || authorization.size() <= 7)
        return refuse("invalid_request");
    const auto grant = m_state->googleTokens.constFind(QString::fromLatin1(authorization.mid(7).trimmed()));
    // An unknown token, an expired one (expiresAt at or before the offset clock), or one whose
    // account has left the seed all get the same 401 with invalid_token.
    if (grant == m_state->googleTokens.constEnd() || grant->expiresAt <= m_state->now())
        return refuse("invalid_token");
    const Account *account = m_state->accountBySub(grant->sub);
    if (!account)
        return refuse("invalid_token");
    // Repeats the ID token's profile claims, but without issuer, audience, nonce or times.
    Json info = {{"sub", toStd(account->sub)},
                 {"name", toStd(account->name())},
                 {"given_name", toStd(account->givenName)},
                 {"family_name", toStd(account->familyName)}};
    if (!account->picture.isEmpty())
        info["picture"] = toStd(pictureUrl(baseUrl(), account->picture).toString());
    info["email"] = toStd(account->email);
    info["email_verified"] = true;
    return Reply::json(info);
}

} // namespace devstack
