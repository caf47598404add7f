#pragma once

#include "devstack_state.h"

#include <QAbstractHttpServer>
#include <QElapsedTimer>
#include <QHttpServerRequest>
#include <QPointer>
#include <QTcpSocket>
#include <QUrl>
#include <chrono>
#include <optional>

namespace devstack {

// One HTTP answer, built before it is written so that injected delays and failures can hold or
// replace it.
struct Reply {
    int status = 200;
    QByteArray contentType;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;

    static Reply json(const Json &value, int status = 200);
    static Reply text(const QString &text, int status);
    static Reply html(const QString &html, int status = 200);
    static Reply empty(int status);
};

bool isKnownStatus(int status);

// Common ground of the three stand-ins: loopback-only listening, one log line per request,
// the request log and the failures of the control interface.
class StandInServer : public QAbstractHttpServer {
    Q_OBJECT
public:
    StandInServer(QString name, DevstackState *state, QObject *parent = nullptr);

    // Listens on 127.0.0.1; port 0 lets the system choose. Returns false when the port is taken.
    bool listenLoopback(quint16 port);
    quint16 port() const;
    QUrl baseUrl() const;
    const QString &name() const { return m_name; }
    // Stops listening and drops every connection, then listens on the same port again after `duration`.
    void goOffline(std::chrono::milliseconds duration);

protected:
    virtual Reply route(const QHttpServerRequest &request) = 0;
    // Requests for these paths are neither recorded nor subject to injected failures.
    virtual bool isControlPath(const QString &) const { return false; }
    // Connections the server keeps apart from its listeners (WebSockets) must end here.
    virtual void aboutToGoOffline() {}
    // An answer here refuses a WebSocket upgrade before it happens, as a server that checks its
    // callers at the handshake does.
    virtual std::optional<Reply> refuseUpgrade(const QHttpServerRequest &) { return std::nullopt; }

    void record(const QString &method, const QString &path, const QString &query,
                const QList<QPair<QByteArray, QByteArray>> &headers, const QByteArray &body,
                const QHostAddress &remote);
    void logLine(const QString &method, const QString &path, const QString &outcome) const;

    DevstackState *const m_state;

private:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;
    static void writeCut(const Reply &reply, QTcpSocket *socket);

    QString m_name;
    // The server answers a declined upgrade once more with its own 404 unless told it has an answer.
    QPointer<QTcpSocket> m_answeredUpgrade;
};

QString methodName(QHttpServerRequest::Method method);

} // namespace devstack
