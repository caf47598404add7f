#include "google_loopback_listener.h"

#include "core/logging/log_categories.h"
#include "data/auth/google/google_sign_in_error.h"

#include <QHostAddress>
#include <QTcpSocket>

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

bool LoopbackListener::cancel() {
    if (m_finished)
        return false;
    m_cancelled = true;
    fail(kCancelled);
    return true;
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
    const LoopbackRequest request = parseLoopbackRequest(head, m_server.serverPort());
    switch (request.kind) {
    case LoopbackRequest::Kind::badRequest:
        return {400, "Bad Request", "text/plain", "Bad request\n"};
    case LoopbackRequest::Kind::methodNotAllowed:
        return {405, "Method Not Allowed", "text/plain", "Method not allowed\n"};
    case LoopbackRequest::Kind::redirectPage:
        return {200, "OK", "text/html; charset=utf-8", kRedirectPage};
    case LoopbackRequest::Kind::response:
        return handleResponse(request.query);
    case LoopbackRequest::Kind::other:
        break;
    }
    return {200, "OK", "image/svg+xml", kImage};
}

LoopbackListener::Reply LoopbackListener::handleResponse(const QByteArray &query) {
    if (m_finished)
        return {503, "Service Unavailable", "text/plain", "The sign-in has ended\n"};
    auto outcome = readRedirectQuery(query, m_expectedState);
    if (auto *failure = std::get_if<QString>(&outcome)) {
        m_failure = *failure;
        qCWarning(lcAuth, "Google sign-in: the redirect was refused: %s", qUtf8Printable(m_failure));
        return {500, "Internal Server Error", "text/plain", m_failure.toUtf8()};
    }
    m_tokens = std::get<RedirectTokens>(std::move(outcome));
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
