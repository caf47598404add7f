/*
 * Runs a WebSocket server for tests and keeps one Connection record per accepted client, in the
 * order they were accepted. accept() routes each socket's text messages into its record. A message
 * that contains "ping" in quotes gets a fixed pong reply, unless answerPings is false, and then
 * every frame in framesAfterPing. Tests read connections() and openCount(), push frames to the
 * newest client with sendText() and sendBinary(), and end every client with dropAll().
 */
#pragma once

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketServer>

namespace corvane::testing {

// A WebSocket server on 127.0.0.1 with a chosen port that records what clients ask and send, and
// answers each ping with a pong unless told not to.
class LocalStreamingServer : public QObject {
    Q_OBJECT

public:
    struct Connection {
        // A QPointer becomes null once its socket is deleted, which is why openCount(), latest()
        // and dropAll() check it first.
        QPointer<QWebSocket> socket;
        QUrl requestUrl;
        // Every text frame the client sent, in arrival order; the first one is the client's ping.
        QStringList received;
    };

    LocalStreamingServer() : m_server(QStringLiteral("test"), QWebSocketServer::NonSecureMode) {
        // Port 0 lets the system choose a free port, which port() and baseUrl() then report.
        if (!m_server.listen(QHostAddress::LocalHost, 0))
            qFatal("cannot listen on 127.0.0.1");
        connect(&m_server, &QWebSocketServer::newConnection, this, &LocalStreamingServer::accept);
    }
    ~LocalStreamingServer() override { m_server.close(); }

    quint16 port() const { return m_server.serverPort(); }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1/").arg(port()); }

    struct Frame {
        QByteArray data;
        bool binary = false;
    };

    // When false, pings are recorded but get no pong; framesAfterPing are still sent.
    bool answerPings = true;
    // Sent on every connection right after its ping arrives (after the pong, when one is sent).
    QList<Frame> framesAfterPing;

    const QList<Connection> &connections() const { return m_connections; }
    int openCount() const {
        int open = 0;
        for (const Connection &c : m_connections)
            open += c.socket && c.socket->state() == QAbstractSocket::ConnectedState;
        return open;
    }
    // The most recently accepted client, or null if there is none or its socket is gone.
    QWebSocket *latest() const {
        return m_connections.isEmpty() ? nullptr : m_connections.last().socket.data();
    }

    void sendText(const QString &frame) const {
        if (QWebSocket *socket = latest())
            socket->sendTextMessage(frame);
    }
    void sendBinary(const QByteArray &frame) const {
        if (QWebSocket *socket = latest())
            socket->sendBinaryMessage(frame);
    }
    void dropAll() {
        for (const Connection &c : std::as_const(m_connections)) {
            if (c.socket)
                c.socket->close();
        }
    }

private:
    void accept() {
        while (QWebSocket *socket = m_server.nextPendingConnection()) {
            // Parenting ties each socket's lifetime to this server object.
            socket->setParent(this);
            // The lambda captures an index rather than a reference because appending may
            // reallocate the list; records are never removed, so the index stays valid.
            const qsizetype index = m_connections.size();
            m_connections.append({socket, socket->requestUrl(), {}});
            connect(socket, &QWebSocket::textMessageReceived, this,
                    [this, socket, index](const QString &text) {
                        m_connections[index].received.append(text);
                        // Every text is recorded first; only one containing "ping" in quotes
                        // triggers the pong and the follow-up frames.
                        if (!text.contains(QLatin1String("\"ping\"")))
                            return;
                        if (answerPings)
                            socket->sendTextMessage(QStringLiteral(R"({"command":"pong","args":{}})"));
                        for (const Frame &frame : std::as_const(framesAfterPing)) {
                            if (frame.binary)
                                socket->sendBinaryMessage(frame.data);
                            else
                                socket->sendTextMessage(QString::fromUtf8(frame.data));
                        }
                    });
        }
    }

    QWebSocketServer m_server;
    QList<Connection> m_connections;
};

} // namespace corvane::testing
