#include "google_loopback_request.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QUrlQuery>
#include <algorithm>

namespace corvane::google {

namespace {

bool isUpperAlpha(const QByteArray &text) {
    return !text.isEmpty() &&
           std::all_of(text.cbegin(), text.cend(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

bool isVisibleAscii(const QByteArray &text) {
    return std::all_of(text.cbegin(), text.cend(), [](char c) { return c > 0x20 && c < 0x7f; });
}

bool isHeaderName(const QByteArray &text) {
    static const QByteArray separators = QByteArrayLiteral("()<>@,;:\\\"/[]?={}");
    return !text.isEmpty() && isVisibleAscii(text) &&
           std::none_of(text.cbegin(), text.cend(), [](char c) { return separators.contains(c); });
}

// The lines of a request head, which must end each with CR LF; nothing when a bare CR or LF occurs.
std::optional<QList<QByteArray>> splitLines(const QByteArray &head) {
    QList<QByteArray> lines;
    qsizetype from = 0;
    for (;;) {
        const qsizetype end = head.indexOf("\r\n", from);
        const QByteArray line = head.mid(from, end < 0 ? -1 : end - from);
        if (line.contains('\r') || line.contains('\n'))
            return std::nullopt;
        lines.append(line);
        if (end < 0)
            return lines;
        from = end + 2;
    }
}

// The one value of a query parameter; nothing when it is absent, empty or given more than once.
std::optional<QString> single(const QUrlQuery &query, const QString &key) {
    const QStringList values = query.allQueryItemValues(key, QUrl::FullyDecoded);
    if (values.size() != 1 || values.constFirst().isEmpty())
        return std::nullopt;
    return values.constFirst();
}

// Why the identity token is not this request's; nothing when it carries the nonce sent. Only the nonce
// is read, and the signature is not checked: whoever uses the token checks it, while the nonce binds it
// to this request, so that another request's token posted here is refused.
std::optional<QString> idTokenFailure(const QString &idToken, const QString &expectedNonce) {
    const QStringList parts = idToken.split(QLatin1Char('.'));
    if (parts.size() != 3 || parts[1].isEmpty())
        return kRedirectUnreadableIdToken;
    const auto payload = QByteArray::fromBase64Encoding(
        parts[1].toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!payload)
        return kRedirectUnreadableIdToken;
    QJsonParseError error{};
    const QJsonDocument claims = QJsonDocument::fromJson(*payload, &error);
    if (error.error != QJsonParseError::NoError || !claims.isObject())
        return kRedirectUnreadableIdToken;
    const QJsonValue nonce = claims.object().value(QLatin1String("nonce"));
    if (!nonce.isString() || nonce.toString() != expectedNonce)
        return kRedirectNonceMismatch;
    return std::nullopt;
}

} // namespace

LoopbackRequest parseLoopbackRequest(const QByteArray &head, quint16 port) {
    using Kind = LoopbackRequest::Kind;
    const auto lines = splitLines(head);
    if (!lines || lines->isEmpty())
        return {};

    const QList<QByteArray> requestLine = lines->constFirst().split(' ');
    if (requestLine.size() != 3 || !isUpperAlpha(requestLine[0]) || !requestLine[1].startsWith('/') ||
        !isVisibleAscii(requestLine[1]) || (requestLine[2] != "HTTP/1.1" && requestLine[2] != "HTTP/1.0"))
        return {};

    // Only a request addressed to this listener by its loopback name is served, which keeps out pages
    // that reach the port through a name of their own.
    const QByteArray ownHost = "127.0.0.1:" + QByteArray::number(port);
    int hosts = 0;
    bool hostMatches = false;
    int lengths = 0;
    std::optional<qsizetype> contentLength;
    bool chunked = false;
    bool formEncoded = false;
    bool fromAnotherSite = false;
    for (qsizetype i = 1; i < lines->size(); ++i) {
        const QByteArray &line = lines->at(i);
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0 || !isHeaderName(line.left(colon)))
            return {};
        const QByteArray name = line.left(colon).toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "host") {
            ++hosts;
            hostMatches = value == ownHost;
        } else if (name == "content-length") {
            ++lengths;
            const bool ok =
                !value.isEmpty() && value.size() <= 9 &&
                std::all_of(value.cbegin(), value.cend(), [](char c) { return c >= '0' && c <= '9'; });
            contentLength = ok ? std::optional<qsizetype>(value.toLongLong()) : std::nullopt;
        } else if (name == "transfer-encoding") {
            chunked = true;
        } else if (name == "content-type") {
            formEncoded =
                value.split(';').constFirst().trimmed().toLower() == "application/x-www-form-urlencoded";
        } else if (name == "origin") {
            fromAnotherSite = fromAnotherSite || value != "http://" + ownHost;
        } else if (name == "sec-fetch-site") {
            const QByteArray site = value.toLower();
            fromAnotherSite = fromAnotherSite || site == "cross-site" || site == "same-site";
        }
    }
    if (hosts != 1 || !hostMatches || chunked || lengths > 1 || (lengths == 1 && !contentLength))
        return {};

    const QByteArray &method = requestLine[0];
    const QByteArray &target = requestLine[1];
    const qsizetype mark = target.indexOf('?');
    const QByteArray path = mark < 0 ? target : target.left(mark);
    if (path == "/response") {
        // The fields come in a body, never in the address: a browser keeps addresses in its history.
        if (method != "POST")
            return {.kind = Kind::methodNotAllowed, .query = {}, .contentLength = 0};
        // Google's redirect is cross-site, but the page that posts the fields is this listener's own.
        if (fromAnotherSite)
            return {.kind = Kind::fromAnotherSite, .query = {}, .contentLength = 0};
        if (!contentLength)
            return {};
        if (!formEncoded)
            return {.kind = Kind::unsupportedMediaType, .query = {}, .contentLength = 0};
        return {.kind = Kind::response, .query = {}, .contentLength = *contentLength};
    }
    if (method != "GET")
        return {.kind = Kind::methodNotAllowed, .query = {}, .contentLength = 0};
    if (path == "/")
        return {.kind = Kind::redirectPage, .query = {}, .contentLength = 0};
    if (path == "/done")
        return {.kind = Kind::done, .query = {}, .contentLength = 0};
    return {.kind = Kind::other, .query = {}, .contentLength = 0};
}

std::variant<RedirectTokens, QString> readRedirectQuery(const QByteArray &query, const QString &expectedState,
                                                        const QString &expectedNonce) {
    // Form encoding writes a space as "+", which a query parser leaves as it is.
    QByteArray fields = query;
    fields.replace('+', "%20");
    const QUrlQuery items(QString::fromLatin1(fields));
    const std::optional<QString> state = single(items, QStringLiteral("state"));
    const std::optional<QString> accessToken = single(items, QStringLiteral("access_token"));
    const std::optional<QString> idToken = single(items, QStringLiteral("id_token"));
    if (!state || *state != expectedState)
        return kRedirectStateMismatch;
    if (!accessToken)
        return kRedirectNoAccessToken;
    if (!idToken)
        return kRedirectNoIdToken;
    if (auto failure = idTokenFailure(*idToken, expectedNonce))
        return *std::move(failure);

    RedirectTokens tokens{.accessToken = *accessToken, .idToken = *idToken, .expiresInSeconds = std::nullopt};
    if (const auto expiresIn = single(items, QStringLiteral("expires_in"))) {
        bool ok = false;
        const qint64 seconds = expiresIn->toLongLong(&ok);
        if (ok && seconds > 0)
            tokens.expiresInSeconds = seconds;
    }
    return tokens;
}

bool isForeignRedirect(const QString &failure) {
    return failure == kRedirectStateMismatch || failure == kRedirectNonceMismatch ||
           failure == kRedirectUnreadableIdToken;
}

} // namespace corvane::google
