#include "stand_in_server.h"

#include <QHttpServerResponder>
#include <QHttpServerResponse>
#include <QLoggingCategory>
#include <QMetaEnum>
#include <QTcpServer>
#include <QTimer>
#include <memory>

Q_LOGGING_CATEGORY(lcDevstack, "corvane.devstack")

namespace devstack {

Reply Reply::json(const Json &value, int status) {
    return Reply{status, QByteArrayLiteral("application/json"), dump(value), {}};
}

Reply Reply::text(const QString &text, int status) {
    return Reply{status, QByteArrayLiteral("text/plain; charset=utf-8"), text.toUtf8(), {}};
}

Reply Reply::html(const QString &html, int status) {
    return Reply{status, QByteArrayLiteral("text/html; charset=utf-8"), html.toUtf8(), {}};
}

// With no content type, writeReply strips the Content-Type header, so the answer carries only the
// status.
Reply Reply::empty(int status) {
    return Reply{status, {}, {}, {}};
}

// True only for codes that QHttpServerResponder::StatusCode names; writeCut takes its reason
// phrase from the same enum.
bool isKnownStatus(int status) {
    return QMetaEnum::fromType<QHttpServerResponder::StatusCode>().valueToKey(status) != nullptr;
}

QString methodName(QHttpServerRequest::Method method) {
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return QStringLiteral("GET");
    case QHttpServerRequest::Method::Put:
        return QStringLiteral("PUT");
    case QHttpServerRequest::Method::Delete:
        return QStringLiteral("DELETE");
    case QHttpServerRequest::Method::Post:
        return QStringLiteral("POST");
    case QHttpServerRequest::Method::Head:
        return QStringLiteral("HEAD");
    case QHttpServerRequest::Method::Options:
        return QStringLiteral("OPTIONS");
    case QHttpServerRequest::Method::Patch:
        return QStringLiteral("PATCH");
    case QHttpServerRequest::Method::Connect:
        return QStringLiteral("CONNECT");
    case QHttpServerRequest::Method::Trace:
        return QStringLiteral("TRACE");
    // Any other enumerator is logged as UNKNOWN rather than rejected.
    default:
        return QStringLiteral("UNKNOWN");
    }
}

namespace {

// Consumes the responder, so each responder answers once. Clearing the header is what keeps an
// empty content type out of the response that was built with it.
void writeReply(const Reply &reply, QHttpServerResponder &&responder) {
    QHttpServerResponse response(reply.contentType, reply.body,
                                 QHttpServerResponder::StatusCode(reply.status));
    if (reply.contentType.isEmpty())
        response.clearHeader(QByteArrayLiteral("Content-Type"));
    for (const auto &[name, value] : reply.headers)
        response.addHeader(name, value);
    response.write(std::move(responder));
}

} // namespace

StandInServer::StandInServer(QString name, DevstackState *state, QObject *parent)
    : QAbstractHttpServer(parent), m_state(state), m_name(std::move(name)) {}

// On failure the QTcpServer is deleted, so a failed attempt leaves no listener behind; only a
// listening one is bound.
bool StandInServer::listenLoopback(quint16 port) {
    auto *server = new QTcpServer(this);
    if (!server->listen(QHostAddress::LocalHost, port)) {
        qCCritical(lcDevstack).noquote() << QStringLiteral("[%1] cannot listen on 127.0.0.1:%2: %3")
                                                .arg(m_name)
                                                .arg(port)
                                                .arg(server->errorString());
        delete server;
        return false;
    }
    bind(server);
    return true;
}

// Reports 0 when no listener is bound, as while offline; goOffline relies on this to do nothing a
// second time.
quint16 StandInServer::port() const {
    const auto list = servers();
    return list.isEmpty() ? 0 : list.first()->serverPort();
}

QUrl StandInServer::baseUrl() const {
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(port());
    return url;
}

void StandInServer::record(const QString &method, const QString &path, const QString &query,
                           const QList<QPair<QByteArray, QByteArray>> &headers, const QByteArray &body,
                           const QHostAddress &remote) {
    // A long interactive session must not grow without end; tests read far fewer.
    constexpr qsizetype kKept = 5000;
    // Drops just enough of the oldest entries that the list holds 5000 after the append: at 5000
    // entries, one is removed and one added.
    if (m_state->requestLog.size() >= kKept)
        m_state->requestLog.remove(0, m_state->requestLog.size() - kKept + 1);
    m_state->requestLog.append(RecordedRequest{m_name, method, path, query, headers, body, remote.toString(),
                                               QDateTime::currentDateTimeUtc()});
}

void StandInServer::logLine(const QString &method, const QString &path, const QString &outcome) const {
    // The path only: queries and bodies carry tokens.
    qCInfo(lcDevstack).noquote() << QStringLiteral("[%1] %2 %3 -> %4").arg(m_name, method, path, outcome);
}

bool StandInServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) {
    QElapsedTimer timer;
    timer.start();
    const QString method = methodName(request.method());
    const QString path = request.url().path();
    // Compared case-insensitively, so "WebSocket" and "websocket" both count as an upgrade.
    const bool upgrade = request.value(QByteArrayLiteral("Upgrade"))
                             .compare(QByteArrayLiteral("websocket"), Qt::CaseInsensitive) == 0;

    std::optional<FailureRule> failure;
    std::optional<Reply> refusal;
    if (!isControlPath(path)) {
        failure = m_state->takeFailure(m_name, path);
        if (upgrade && !(failure && failure->status))
            refusal = refuseUpgrade(request);
        // An accepted upgrade is recorded once it has become a WebSocket.
        if (!upgrade || (failure && failure->status) || refusal)
            record(method, path, request.url().query(QUrl::FullyEncoded), request.headers(), request.body(),
                   request.remoteAddress());
    }
    // The server hands a WebSocket upgrade over when this returns true, so anything written here
    // would corrupt the handshake. An injected status or a refusal declines the upgrade: the answer
    // is written and false makes the server close the connection behind it.
    if (upgrade && !(failure && failure->status) && !refusal)
        return true;
    // Lets missingHandler tell that this socket already has its answer.
    if (upgrade)
        m_answeredUpgrade = socket;
    // A cut answer is written raw and is never delayed, even when the rule also sets a delay.
    if (failure && failure->cut) {
        // A rule without a status of its own cuts the real answer.
        const Reply whole = failure->status ? Reply{*failure->status, failure->contentType, failure->body, {}}
                                            : route(request);
        logLine(method, path,
                QStringLiteral("%1, cut after %2 of %3 bytes")
                    .arg(whole.status)
                    .arg(whole.body.size() / 2)
                    .arg(whole.body.size()));
        writeCut(whole, socket);
        // For an upgrade, false lets the server close the connection; otherwise the request counts
        // as handled.
        return !upgrade;
    }

    // An injected status wins over a refusal, and both win over the subclass's route.
    Reply reply;
    if (failure && failure->status)
        reply = Reply{*failure->status, failure->contentType, failure->body, {}};
    else if (refusal)
        reply = *refusal;
    else
        reply = route(request);

    QHttpServerResponder responder = makeResponder(request, socket);
    // A delay of 0 or less answers at once. An upgrade ignores the delay because false closes its
    // connection straight after.
    if (!failure || failure->delayMs <= 0 || upgrade) {
        logLine(method, path, QStringLiteral("%1 (%2 ms)").arg(reply.status).arg(timer.elapsed()));
        writeReply(reply, std::move(responder));
        return !upgrade;
    }

    logLine(method, path,
            QStringLiteral("%1 after an injected delay of %2 ms").arg(reply.status).arg(failure->delayMs));
    // The move-only responder is held through a shared pointer so that the timer's lambda can
    // carry it.
    auto held = std::make_shared<QHttpServerResponder>(std::move(responder));
    // The QPointer becomes null if the socket is destroyed during the delay. In that case, or once
    // the peer has disconnected, nothing is written.
    QPointer<QTcpSocket> guard(socket);
    QTimer::singleShot(failure->delayMs, this, [held, guard, reply]() {
        if (guard && guard->state() == QAbstractSocket::ConnectedState)
            writeReply(reply, std::move(*held));
    });
    // Returning true keeps the connection open for the answer the timer writes later.
    return true;
}

// Written by hand: the responder would always complete the body it announces.
void StandInServer::writeCut(const Reply &reply, QTcpSocket *socket) {
    const QByteArray reason =
        QMetaEnum::fromType<QHttpServerResponder::StatusCode>().valueToKey(reply.status);
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reason + "\r\n";
    if (!reply.contentType.isEmpty())
        head += "Content-Type: " + reply.contentType + "\r\n";
    for (const auto &[name, value] : reply.headers)
        head += name + ": " + value + "\r\n";
    // Content-Length announces the whole body, but only half of it is written before
    // disconnecting. For a 10-byte body the client is promised 10 bytes and gets 5.
    head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\nConnection: close\r\n\r\n";
    socket->write(head);
    socket->write(reply.body.constData(), reply.body.size() / 2);
    socket->disconnectFromHost();
}

void StandInServer::goOffline(std::chrono::milliseconds duration) {
    const quint16 was = port();
    if (was == 0)
        return;
    // Subclasses close their WebSockets here, because those are not children of the listeners
    // deleted next.
    aboutToGoOffline();
    // The connections are the listener's children: they close with it, as a stopped server's would.
    qDeleteAll(servers());
    logLine(QStringLiteral("-"), QStringLiteral("*"),
            QStringLiteral("offline for %1 ms").arg(qint64(duration.count())));
    // The timer is tied to this object, so it never fires after the server is gone. If the old
    // port has been taken meanwhile, listenLoopback logs the error and the server stays offline.
    QTimer::singleShot(duration, this, [this, was] {
        if (listenLoopback(was))
            logLine(QStringLiteral("-"), QStringLiteral("*"), QStringLiteral("back online"));
    });
}

// Handles requests for which handleRequest returned false. After a declined upgrade, the marker is
// cleared and nothing more is written.
void StandInServer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) {
    if (socket == m_answeredUpgrade) {
        m_answeredUpgrade.clear();
        return;
    }
    writeReply(Reply::text(QStringLiteral("Not found"), 404), makeResponder(request, socket));
}

} // namespace devstack
