#include "google_loopback_listener.h"

#include "core/logging/log_categories.h"
#include "data/auth/google/google_sign_in_error.h"

#include <QHostAddress>
#include <QTcpSocket>

namespace corvane::google {

namespace {

// Google's redirect brings the tokens in the fragment. The page takes them out of its own history entry
// first, then posts them: a form's body is kept nowhere by the browser, and the answer sends it on to a
// clean "/done". Coming back here through the history finds no fragment and posts nothing.
const QByteArray kRedirectPage = QByteArrayLiteral(
    "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Signing in</title></head>\n"
    "<body><p id=\"status\">Completing the sign-in&hellip;</p>\n"
    "<script>\n"
    "(function () {\n"
    "  var fields = window.location.hash.substring(1);\n"
    "  history.replaceState(null, '', '/');\n"
    "  if (!fields) {\n"
    "    document.getElementById('status').textContent = 'Nothing to complete: start the sign-in again.';\n"
    "    return;\n"
    "  }\n"
    "  var form = document.createElement('form');\n"
    "  form.method = 'post';\n"
    "  form.action = '/response';\n"
    "  new URLSearchParams(fields).forEach(function (value, name) {\n"
    "    var input = document.createElement('input');\n"
    "    input.type = 'hidden';\n"
    "    input.name = name;\n"
    "    input.value = value;\n"
    "    form.appendChild(input);\n"
    "  });\n"
    "  document.body.appendChild(form);\n"
    "  form.submit();\n"
    "})();\n"
    "</script>\n"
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

void LoopbackListener::start(QString expectedState, QString expectedNonce) {
    m_expectedState = std::move(expectedState);
    m_expectedNonce = std::move(expectedNonce);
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

bool LoopbackListener::restartWait() {
    if (m_finished || !m_waitTimer)
        return false;
    m_waitTimer->start(m_limits.wait);
    return true;
}

void LoopbackListener::accept() {
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        if (socket->peerAddress() != QHostAddress(QHostAddress::LocalHost)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        if (m_connections.size() >= m_limits.maxConnections)
            dropLeastRecentlyHeard();
        Connection &connection = m_connections[socket];
        connection.lastHeard = ++m_heard;
        connection.timer = m_timers.createTimer();
        connection.timer->setSingleShot(true);
        connect(connection.timer.get(), &AppTimer::timeout, this, [this, socket] { expire(socket); });
        connection.timer->start(m_limits.head);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { forget(socket); });
        if (socket->bytesAvailable() > 0)
            read(socket);
    }
}

// The connection to give up for a newcomer: the one silent for longest among those still sending their
// request, so that a browser's request under way stays; an answered one only when all are answered.
void LoopbackListener::dropLeastRecentlyHeard() {
    auto chosen = m_connections.end();
    for (auto it = m_connections.begin(); it != m_connections.end(); ++it) {
        if (chosen == m_connections.end() || (!it->second.answered && chosen->second.answered) ||
            (it->second.answered == chosen->second.answered &&
             it->second.lastHeard < chosen->second.lastHeard))
            chosen = it;
    }
    if (chosen == m_connections.end())
        return;
    QTcpSocket *socket = chosen->first;
    socket->disconnect(this);
    socket->abort();
    forget(socket);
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
    const qsizetype before = connection.buffer.size();
    if (!connection.request) {
        connection.buffer += socket->read(m_limits.maxHeadBytes + 1 - connection.buffer.size());
        const qsizetype end = connection.buffer.indexOf("\r\n\r\n");
        if (end < 0 ? connection.buffer.size() > m_limits.maxHeadBytes : end + 4 > m_limits.maxHeadBytes) {
            answer(socket, {431, "Request Header Fields Too Large", "text/plain", "Request too large\n", {}});
            return;
        }
        if (end < 0) {
            if (connection.buffer.size() > before)
                connection.lastHeard = ++m_heard;
            return;
        }
        connection.request = parseLoopbackRequest(connection.buffer.left(end), m_server.serverPort());
        connection.bodyStart = end + 4;
        if (connection.request->kind == LoopbackRequest::Kind::response) {
            if (connection.request->contentLength > m_limits.maxBodyBytes) {
                answer(socket, {413, "Content Too Large", "text/plain", "Request too large\n", {}});
                return;
            }
            // The head came in time; the body has a time of its own.
            connection.timer->start(m_limits.connection);
        }
    }
    LoopbackRequest &request = *connection.request;
    if (request.kind == LoopbackRequest::Kind::response) {
        const qsizetype missing = connection.bodyStart + request.contentLength - connection.buffer.size();
        if (missing > 0)
            connection.buffer += socket->read(missing);
        if (connection.buffer.size() > before)
            connection.lastHeard = ++m_heard;
        if (connection.buffer.size() - connection.bodyStart < request.contentLength)
            return;
        request.query = connection.buffer.mid(connection.bodyStart, request.contentLength);
    }
    const bool wasWaiting = !m_finished && !m_tokens && m_failure.isEmpty();
    answer(socket, handle(request));
    if (wasWaiting && (m_tokens || !m_failure.isEmpty()))
        finish();
}

void LoopbackListener::expire(QTcpSocket *socket) {
    const auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    if (it->second.answered || it->second.buffer.isEmpty()) {
        // The peer does not take its answer, or never said anything to answer: give up on it.
        socket->disconnect(this);
        socket->abort();
        forget(socket);
        return;
    }
    answer(socket, {408, "Request Timeout", "text/plain", "Request timed out\n", {}});
}

LoopbackListener::Reply LoopbackListener::handle(const LoopbackRequest &request) {
    switch (request.kind) {
    case LoopbackRequest::Kind::badRequest:
        return {400, "Bad Request", "text/plain", "Bad request\n", {}};
    case LoopbackRequest::Kind::methodNotAllowed:
        return {405, "Method Not Allowed", "text/plain", "Method not allowed\n", {}};
    case LoopbackRequest::Kind::unsupportedMediaType:
        return {415, "Unsupported Media Type", "text/plain", "Unsupported media type\n", {}};
    case LoopbackRequest::Kind::fromAnotherSite:
        qCWarning(lcAuth, "Google sign-in: refused a request that another site sent to the listener");
        return {403, "Forbidden", "text/plain", "Forbidden\n", {}};
    case LoopbackRequest::Kind::redirectPage:
        // A browser says "null" for the origin of a form posted under "no-referrer", which would make the
        // page's own post look like another site's.
        return {200, "OK", "text/html; charset=utf-8", kRedirectPage, {}, "same-origin"};
    case LoopbackRequest::Kind::response:
        return handleResponse(request.query);
    case LoopbackRequest::Kind::done:
        if (m_tokens)
            return {200, "OK", "text/html; charset=utf-8", kSuccessPage, {}};
        return {404, "Not Found", "text/plain", "No sign-in has completed here\n", {}};
    case LoopbackRequest::Kind::other:
        break;
    }
    return {200, "OK", "image/svg+xml", kImage, {}};
}

LoopbackListener::Reply LoopbackListener::handleResponse(const QByteArray &form) {
    if (m_finished)
        return {503, "Service Unavailable", "text/plain", "The sign-in has ended\n", {}};
    auto outcome = readRedirectQuery(form, m_expectedState, m_expectedNonce);
    if (auto *failure = std::get_if<QString>(&outcome)) {
        qCWarning(lcAuth, "Google sign-in: the redirect was refused: %s", qUtf8Printable(*failure));
        // Anyone on this computer can send a wrong state or someone else's token; only the request's own
        // redirect may end it.
        if (!isForeignRedirect(*failure))
            m_failure = *failure;
        return {500, "Internal Server Error", "text/plain", failure->toUtf8(), {}};
    }
    m_tokens = std::get<RedirectTokens>(std::move(outcome));
    // Sent on with a GET, so that the success page has an address of its own and a reload posts nothing.
    return {303, "See Other", "text/plain", "Signed in\n", "/done"};
}

void LoopbackListener::answer(QTcpSocket *socket, const Reply &reply) {
    const auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    it->second.answered = true;
    it->second.buffer.clear();
    it->second.request.reset();
    it->second.timer->start(m_limits.connection);
    QByteArray response = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reply.reason +
                          "\r\nContent-Type: " + reply.contentType +
                          "\r\nContent-Length: " + QByteArray::number(reply.body.size());
    if (!reply.location.isEmpty())
        response += "\r\nLocation: " + reply.location;
    response += "\r\nCache-Control: no-store\r\nReferrer-Policy: " + reply.referrerPolicy +
                "\r\nConnection: close\r\n\r\n" + reply.body;
    socket->write(response);
    socket->disconnectFromHost();
}

void LoopbackListener::finish() {
    if (m_finished)
        return;
    m_finished = true;
    // The port stays bound: see the class's comment.
    if (m_waitTimer)
        m_waitTimer->stop();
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
