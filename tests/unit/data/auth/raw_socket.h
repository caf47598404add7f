#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QTcpSocket>
#include <memory>

// A hand-driven HTTP client for the loopback listener: it sends exactly the bytes a test gives and
// reads everything until the listener closes the connection.
class RawClient {
public:
    struct Answer {
        QByteArray raw;
        bool closed = false;

        int status() const { return raw.startsWith("HTTP/1.1 ") ? raw.mid(9, 3).toInt() : 0; }
        QByteArray header(const QByteArray &name) const {
            const QList<QByteArray> lines = raw.left(raw.indexOf("\r\n\r\n")).split('\n');
            for (const QByteArray &line : lines) {
                const qsizetype colon = line.indexOf(':');
                if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
                    return line.mid(colon + 1).trimmed();
            }
            return {};
        }
        QByteArray body() const {
            const qsizetype end = raw.indexOf("\r\n\r\n");
            return end < 0 ? QByteArray() : raw.mid(end + 4);
        }
    };

    static QByteArray get(quint16 port, const QByteArray &target) {
        return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
               "\r\nUser-Agent: test\r\n\r\n";
    }

    // Connects to the listener, from `from` when given; false when the connection is refused.
    bool connectTo(quint16 port, const QHostAddress &from = {}) {
        m_socket = std::make_unique<QTcpSocket>();
        if (!from.isNull() && !m_socket->bind(from))
            return false;
        m_socket->connectToHost(QHostAddress::LocalHost, port);
        return m_socket->waitForConnected(5000);
    }
    QAbstractSocket::SocketError error() const { return m_socket->error(); }

    void send(const QByteArray &bytes) {
        m_socket->write(bytes);
        m_socket->flush();
    }

    // Everything received until the peer closed the connection, or until `timeoutMs` passed.
    Answer readUntilClosed(int timeoutMs = 5000) {
        Answer answer;
        QDeadlineTimer deadline(timeoutMs);
        while (m_socket->state() != QAbstractSocket::UnconnectedState && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            m_socket->waitForReadyRead(10);
            answer.raw += m_socket->readAll();
        }
        answer.raw += m_socket->readAll();
        answer.closed = m_socket->state() == QAbstractSocket::UnconnectedState;
        return answer;
    }

    // Lets the event loop run for a moment and gives what arrived; the connection stays open.
    QByteArray readPending(int ms = 100) {
        QByteArray bytes;
        QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            m_socket->waitForReadyRead(10);
            bytes += m_socket->readAll();
        }
        return bytes;
    }

    bool isOpen() const { return m_socket && m_socket->state() == QAbstractSocket::ConnectedState; }

    // One request on a fresh connection, answered and closed.
    static Answer exchange(quint16 port, const QByteArray &request) {
        RawClient client;
        if (!client.connectTo(port))
            return {};
        client.send(request);
        return client.readUntilClosed();
    }

private:
    std::unique_ptr<QTcpSocket> m_socket;
};
