#include "google_loopback_request.h"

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
    const QByteArray expectedHost = "127.0.0.1:" + QByteArray::number(port);
    int hosts = 0;
    bool hostMatches = false;
    for (qsizetype i = 1; i < lines->size(); ++i) {
        const QByteArray &line = lines->at(i);
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0 || !isHeaderName(line.left(colon)))
            return {};
        if (line.left(colon).compare("host", Qt::CaseInsensitive) == 0) {
            ++hosts;
            hostMatches = line.mid(colon + 1).trimmed() == expectedHost;
        }
    }
    if (hosts != 1 || !hostMatches)
        return {};

    if (requestLine[0] != "GET")
        return {.kind = Kind::methodNotAllowed, .query = {}};

    const QByteArray &target = requestLine[1];
    const qsizetype mark = target.indexOf('?');
    const QByteArray path = mark < 0 ? target : target.left(mark);
    if (path == "/")
        return {.kind = Kind::redirectPage, .query = {}};
    if (path == "/response")
        return {.kind = Kind::response, .query = mark < 0 ? QByteArray() : target.mid(mark + 1)};
    return {.kind = Kind::other, .query = {}};
}

std::variant<RedirectTokens, QString> readRedirectQuery(const QByteArray &query,
                                                        const QString &expectedState) {
    const QUrlQuery items(QString::fromLatin1(query));
    const std::optional<QString> state = single(items, QStringLiteral("state"));
    const std::optional<QString> accessToken = single(items, QStringLiteral("access_token"));
    const std::optional<QString> idToken = single(items, QStringLiteral("id_token"));
    if (!state || *state != expectedState)
        return kRedirectStateMismatch;
    if (!accessToken)
        return kRedirectNoAccessToken;
    if (!idToken)
        return kRedirectNoIdToken;

    RedirectTokens tokens{.accessToken = *accessToken, .idToken = *idToken, .expiresInSeconds = std::nullopt};
    if (const auto expiresIn = single(items, QStringLiteral("expires_in"))) {
        bool ok = false;
        const qint64 seconds = expiresIn->toLongLong(&ok);
        if (ok && seconds > 0)
            tokens.expiresInSeconds = seconds;
    }
    return tokens;
}

} // namespace corvane::google
