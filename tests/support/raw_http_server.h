#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <utility>

// A one-answer-per-request HTTP server on 127.0.0.1 (any free port) that records the exact bytes of
// every request it receives.
class RawHttpServer : public QObject {
    Q_OBJECT

public:
    struct Request {
        QByteArray raw;
        QByteArray method;
        QByteArray path;
        QList<std::pair<QByteArray, QByteArray>> headers;
        QByteArray body;
        QByteArray header(const QByteArray &name) const {
            for (const auto &[key, value] : headers)
                if (key.compare(name, Qt::CaseInsensitive) == 0)
                    return value;
            return {};
        }
    };

    struct Answer {
        int status = 200;
        QByteArray body{};
        QByteArray contentType = "application/json";
        // Sent as it stands instead of the answer the fields above make (for broken answers).
        QByteArray raw{};
        // The connection is closed once the answer is written.
        bool close = false;
    };

    RawHttpServer() {
        connect(&m_server, &QTcpServer::newConnection, this, &RawHttpServer::accept);
        m_server.listen(QHostAddress::LocalHost, 0);
    }

    quint16 port() const { return m_server.serverPort(); }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1/").arg(port()); }
    void setAnswer(Answer answer) { m_answer = std::move(answer); }
    const QList<Request> &requests() const { return m_requests; }

    // While holding, requests are recorded but answered only by answerHeld().
    void setHolding(bool holding) { m_holding = holding; }
    void answerHeld() {
        const QList<QPointer<QTcpSocket>> held = std::exchange(m_held, {});
        for (const QPointer<QTcpSocket> &socket : held)
            if (socket)
                answer(socket);
    }
    // Closes every connection a client opened.
    void closeConnections() {
        for (QTcpSocket *socket : findChildren<QTcpSocket *>())
            socket->disconnectFromHost();
    }

private:
    void accept() {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        }
    }

    void readFrom(QTcpSocket *socket) {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        for (;;) {
            const qsizetype end = buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            Request request;
            const QList<QByteArray> lines = buffer.left(end).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.method = first.value(0);
            request.path = first.value(1);
            qsizetype length = 0;
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon < 0)
                    continue;
                const QByteArray key = lines[i].left(colon).trimmed();
                const QByteArray value = lines[i].mid(colon + 1).trimmed();
                request.headers.append({key, value});
                if (key.compare("content-length", Qt::CaseInsensitive) == 0)
                    length = value.toLongLong();
            }
            if (buffer.size() < end + 4 + length)
                return;
            request.raw = buffer.left(end + 4 + length);
            request.body = buffer.mid(end + 4, length);
            buffer.remove(0, end + 4 + length);
            m_requests.append(request);
            if (m_holding)
                m_held.append(socket);
            else
                answer(socket);
        }
    }

    void answer(QTcpSocket *socket) {
        QByteArray response = m_answer.raw;
        if (response.isEmpty()) {
            response = "HTTP/1.1 " + QByteArray::number(m_answer.status) + " X\r\n";
            if (!m_answer.contentType.isEmpty())
                response += "Content-Type: " + m_answer.contentType + "\r\n";
            response +=
                "Content-Length: " + QByteArray::number(m_answer.body.size()) + "\r\n\r\n" + m_answer.body;
        }
        socket->write(response);
        if (m_answer.close)
            socket->disconnectFromHost();
    }

    QTcpServer m_server;
    Answer m_answer;
    QList<Request> m_requests;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    bool m_holding = false;
    QList<QPointer<QTcpSocket>> m_held;
};

// Waits until a reply of `client` holds the status and exactly `bodyBytes` bytes of body while its
// connection is still open, so that a close that follows comes after the last data was read.
inline bool waitForPartialAnswer(const QObject &client, qsizetype bodyBytes) {
    return QTest::qWaitFor([&] {
        for (const QNetworkReply *reply : client.findChildren<QNetworkReply *>()) {
            if (!reply->isFinished() &&
                reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid() &&
                reply->bytesAvailable() == bodyBytes)
                return true;
        }
        return false;
    });
}

// While alive, every request of the process goes through the HTTP proxy at 127.0.0.1:`port` (a
// RawHttpServer playing the proxy, or a port where none listens); afterwards the system's settings.
class ScopedApplicationProxy {
public:
    explicit ScopedApplicationProxy(quint16 port) {
        QNetworkProxy::setApplicationProxy(
            QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), port));
    }
    ~ScopedApplicationProxy() {
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        QNetworkProxyFactory::setUseSystemConfiguration(true);
    }
    ScopedApplicationProxy(const ScopedApplicationProxy &) = delete;
    ScopedApplicationProxy &operator=(const ScopedApplicationProxy &) = delete;
};

// A port of 127.0.0.1 where nothing listens: taken a moment ago and given back.
inline quint16 closedPort() {
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}
