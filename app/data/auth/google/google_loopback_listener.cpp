#include "google_loopback_listener.h"

#include "core/logging/log_categories.h"
#include "data/auth/google/google_sign_in_error.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QUrlQuery>
#include <algorithm>

namespace corvane::google {

namespace {

// Moves the redirect's fragment, which never reaches a server, into the query of "/response".
const QByteArray kRedirectPage = QByteArrayLiteral(
    "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Signing in</title></head>\n"
    "<body><p>Completing the sign-in&hellip;</p>\n"
    "<script>window.location.replace('/response?' + window.location.hash.substring(1));</script>\n"
    "</body></html>\n");

const QByteArray kSuccessPage = QByteArrayLiteral(
    "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Signed in</title></head>\n"
    "<body><p>Credentials successfully verified.</p><p>This window can be closed now.</p></body></html>\n");

// What the browser gets for a favicon or any other path: an empty 16 x 16 image.
const QByteArray kImage = QByteArrayLiteral(
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\" viewBox=\"0 0 16 16\"/>\n");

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

LoopbackListener::LoopbackListener(TimerSource &timers, Limits limits, QObject *parent)
    : QObject(parent), m_timers(timers), m_limits(limits) {
    connect(&m_server, &QTcpServer::newConnection, this, &LoopbackListener::accept);
}

LoopbackListener::~LoopbackListener() {
    // The sockets are the server's children and outlive this object's members: cut them off first.
    m_server.close();
    for (const auto &[socket, connection] : m_connections) {
        socket->disconnect(this);
        socket->abort();
    }
}

void LoopbackListener::start(QString expectedState) {
    m_expectedState = std::move(expectedState);
    if (!m_server.listen(QHostAddress::LocalHost, 0))
        throw GoogleSignInError(
            QStringLiteral("Could not open the sign-in listener: %1").arg(m_server.errorString()));
    m_waitTimer = m_timers.createTimer();
    m_waitTimer->setSingleShot(true);
    connect(m_waitTimer.get(), &AppTimer::timeout, this, [this] { fail(kTimedOut); });
    m_waitTimer->start(m_limits.wait);
    qCDebug(lcAuth, "Google sign-in: waiting for the browser on port %u", unsigned(m_server.serverPort()));
}

QUrl LoopbackListener::redirectUri() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()));
}

void LoopbackListener::fail(const QString &message) {
    if (m_finished)
        return;
    m_failure = message;
    finish();
}

void LoopbackListener::accept() {
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        if (m_finished || socket->peerAddress() != QHostAddress(QHostAddress::LocalHost) ||
            m_connections.size() >= m_limits.maxConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        Connection &connection = m_connections[socket];
        connection.timer = m_timers.createTimer();
        connection.timer->setSingleShot(true);
        connect(connection.timer.get(), &AppTimer::timeout, this, [this, socket] { expire(socket); });
        connection.timer->start(m_limits.connection);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { forget(socket); });
        if (socket->bytesAvailable() > 0)
            read(socket);
    }
}

void LoopbackListener::read(QTcpSocket *socket) {
    const auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    Connection &connection = it->second;
    if (connection.answered) {
        // One request per connection: whatever follows it is dropped unread.
        socket->skip(socket->bytesAvailable());
        return;
    }
    connection.buffer += socket->read(m_limits.maxRequestBytes + 1 - connection.buffer.size());
    const qsizetype end = connection.buffer.indexOf("\r\n\r\n");
    if (end < 0 ? connection.buffer.size() > m_limits.maxRequestBytes : end + 4 > m_limits.maxRequestBytes) {
        answer(socket, {431, "Request Header Fields Too Large", "text/plain", "Request too large\n"});
        return;
    }
    if (end < 0)
        return;
    const QByteArray head = connection.buffer.left(end);
    const bool wasWaiting = !m_finished && !m_tokens && m_failure.isEmpty();
    answer(socket, handle(head));
    // The answer is written before the port closes, so the browser still gets it.
    if (wasWaiting && (m_tokens || !m_failure.isEmpty()))
        finish();
}

void LoopbackListener::expire(QTcpSocket *socket) {
    const auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    if (it->second.answered) {
        // The peer does not take its answer: give up on it.
        socket->abort();
        forget(socket);
        return;
    }
    answer(socket, {408, "Request Timeout", "text/plain", "Request timed out\n"});
}

LoopbackListener::Reply LoopbackListener::handle(const QByteArray &head) {
    const Reply badRequest{400, "Bad Request", "text/plain", "Bad request\n"};
    const auto lines = splitLines(head);
    if (!lines || lines->isEmpty())
        return badRequest;

    const QList<QByteArray> requestLine = lines->constFirst().split(' ');
    if (requestLine.size() != 3 || !isUpperAlpha(requestLine[0]) || !requestLine[1].startsWith('/') ||
        !isVisibleAscii(requestLine[1]) || (requestLine[2] != "HTTP/1.1" && requestLine[2] != "HTTP/1.0"))
        return badRequest;

    // Only a request addressed to this listener by its loopback name is served, which keeps out pages
    // that reach the port through a name of their own.
    const QByteArray expectedHost = "127.0.0.1:" + QByteArray::number(m_server.serverPort());
    int hosts = 0;
    bool hostMatches = false;
    for (qsizetype i = 1; i < lines->size(); ++i) {
        const QByteArray &line = lines->at(i);
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0 || !isHeaderName(line.left(colon)))
            return badRequest;
        if (line.left(colon).compare("host", Qt::CaseInsensitive) == 0) {
            ++hosts;
            hostMatches = line.mid(colon + 1).trimmed() == expectedHost;
        }
    }
    if (hosts != 1 || !hostMatches)
        return badRequest;

    if (requestLine[0] != "GET")
        return {405, "Method Not Allowed", "text/plain", "Method not allowed\n"};

    const QByteArray &target = requestLine[1];
    const qsizetype mark = target.indexOf('?');
    const QByteArray path = mark < 0 ? target : target.left(mark);
    if (path == "/")
        return {200, "OK", "text/html; charset=utf-8", kRedirectPage};
    if (path == "/response")
        return handleResponse(mark < 0 ? QByteArray() : target.mid(mark + 1));
    return {200, "OK", "image/svg+xml", kImage};
}

LoopbackListener::Reply LoopbackListener::handleResponse(const QByteArray &query) {
    if (m_finished)
        return {503, "Service Unavailable", "text/plain", "The sign-in has ended\n"};
    const QUrlQuery items(QString::fromLatin1(query));
    const std::optional<QString> state = single(items, QStringLiteral("state"));
    const std::optional<QString> accessToken = single(items, QStringLiteral("access_token"));
    const std::optional<QString> idToken = single(items, QStringLiteral("id_token"));
    if (!state || *state != m_expectedState)
        m_failure = kStateMismatch;
    else if (!accessToken)
        m_failure = kNoAccessToken;
    else if (!idToken)
        m_failure = kNoIdToken;
    if (!m_failure.isEmpty()) {
        qCWarning(lcAuth, "Google sign-in: the redirect was refused: %s", qUtf8Printable(m_failure));
        return {500, "Internal Server Error", "text/plain", m_failure.toUtf8()};
    }

    RedirectTokens tokens{.accessToken = *accessToken, .idToken = *idToken, .expiresInSeconds = std::nullopt};
    if (const auto expiresIn = single(items, QStringLiteral("expires_in"))) {
        bool ok = false;
        const qint64 seconds = expiresIn->toLongLong(&ok);
        if (ok && seconds > 0)
            tokens.expiresInSeconds = seconds;
    }
    m_tokens = std::move(tokens);
    return {200, "OK", "text/html; charset=utf-8", kSuccessPage};
}

void LoopbackListener::answer(QTcpSocket *socket, const Reply &reply) {
    const auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    it->second.answered = true;
    it->second.buffer.clear();
    it->second.timer->start(m_limits.connection);
    const QByteArray response = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reply.reason +
                                "\r\nContent-Type: " + reply.contentType +
                                "\r\nContent-Length: " + QByteArray::number(reply.body.size()) +
                                "\r\nCache-Control: no-store\r\nReferrer-Policy: no-referrer"
                                "\r\nConnection: close\r\n\r\n" +
                                reply.body;
    socket->write(response);
    socket->disconnectFromHost();
}

void LoopbackListener::finish() {
    if (m_finished)
        return;
    m_finished = true;
    m_server.close();
    if (m_waitTimer)
        m_waitTimer->stop();
    // Connections still waiting to be answered are not served any more.
    QList<QTcpSocket *> waiting;
    for (const auto &[socket, connection] : m_connections)
        if (!connection.answered)
            waiting.append(socket);
    for (QTcpSocket *socket : std::as_const(waiting)) {
        socket->abort();
        forget(socket);
    }
    Q_EMIT finished();
}

void LoopbackListener::forget(QTcpSocket *socket) {
    const auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    // Either may be the sender of the signal being handled, so neither is deleted at once.
    if (AppTimer *timer = it->second.timer.release()) {
        timer->stop();
        timer->deleteLater();
    }
    m_connections.erase(it);
    socket->deleteLater();
}

} // namespace corvane::google
