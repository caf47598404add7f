#include "await.h"
#include "backend_client/corvane_be_client/client.h"
#include "data/web_sockets/streaming_connection_handler.h"
#include "fake_timer_source.h"
#include "local_streaming_server.h"
#include "test_message_log.h"

#include <QLoggingCategory>
#include <QNetworkProxyFactory>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <memory>

using namespace corvane;
using namespace std::chrono_literals;
using backend::StreamingLossCause;
using backend::StreamingStatus;
using corvane::testing::FakeTimerSource;
using corvane::testing::LocalStreamingServer;

// Registering the enums lets data-driven tests use them as columns, fetch them with QFETCH and
// compare them.
Q_DECLARE_METATYPE(StreamingStatus)
Q_DECLARE_METATYPE(StreamingLossCause)

namespace {

// A key manager that yields the key it was built with on every call; std::nullopt means no stored
// session.
class FixedKey final : public backend::AuthenticationKeyManager {
public:
    explicit FixedKey(std::optional<QString> key) : m_key(std::move(key)) {}
    QCoro::Task<std::optional<QString>> get() override { co_return m_key; }

private:
    std::optional<QString> m_key;
};

// Takes a pointer, so each network check reports Rig::online as it is when asked, and a test can
// change it between checks.
QCoro::Task<bool> answer(const bool *online) {
    co_return *online;
}

// A well-formed envelope for the devices.deviceStatus endpoint whose object decodes as
// DeviceConnectionStatus; frames() expects it to reach that endpoint's stream.
const QByteArray kDeviceStatusFrame =
    R"({"endpoint":"devices.deviceStatus","object":{"className":"devices.DeviceConnectionStatus",)"
    R"("data":{"ip":"9.9.9.9","location":null,"dateTime":"2024-03-05T08:09:10Z"}}})";

// Answers every request on 127.0.0.1 with one HTTP status and closes: an upgrade the backend refuses.
// With status 0 it takes the connection and never answers.
class RefusingHttpServer : public QObject {
public:
    explicit RefusingHttpServer(int status) : m_status(status) {
        if (!m_server.listen(QHostAddress::LocalHost, 0))
            qFatal("cannot listen on 127.0.0.1");
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // A request is counted only when the data just read holds the blank line that
                    // ends HTTP headers.
                    if (!socket->readAll().contains("\r\n\r\n"))
                        return;
                    ++requests;
                    // With status 0 the request is counted but never answered, so the client's
                    // handshake hangs until its own time-out.
                    if (m_status == 0)
                        return;
                    socket->write(QStringLiteral("HTTP/1.1 %1 Refused\r\nContent-Length: 0\r\nConnection: "
                                                 "close\r\n\r\n")
                                      .arg(m_status)
                                      .toLatin1());
                    // Closing right after the status line makes the WebSocket handshake fail with
                    // that HTTP status, for example 401 or 500.
                    socket->disconnectFromHost();
                });
            }
        });
    }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1/").arg(m_server.serverPort()); }
    // The number of complete requests seen; the silent case waits for it to reach 1.
    int requests = 0;

private:
    int m_status;
    QTcpServer m_server;
};

// A port on 127.0.0.1 that was free a moment ago and that nobody listens on.
QString closedPortUrl() {
    // Binding to port 0 and closing again gives a port nobody listens on just afterwards, so a
    // connection to it is refused.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        qFatal("cannot listen on 127.0.0.1");
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1/").arg(port);
}

// Stands in for the system's proxy settings while it lives: answers every query with `answer` and
// keeps the addresses it was asked about.
class FakeProxySettings {
    class Factory final : public QNetworkProxyFactory {
    public:
        explicit Factory(FakeProxySettings &owner) : m_owner(owner) {}
        // Records each queried URL so that tests can check which address the lookup was made for,
        // and returns the same list every time.
        QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override {
            m_owner.asked << query.url();
            return m_owner.answer;
        }

    private:
        FakeProxySettings &m_owner;
    };

public:
    explicit FakeProxySettings(QList<QNetworkProxy> proxies) : answer(std::move(proxies)) {
        // Qt takes ownership of the installed factory; setting nullptr in the destructor removes
        // it, so later tests see the default proxy settings again.
        QNetworkProxyFactory::setApplicationProxyFactory(new Factory(*this));
    }
    ~FakeProxySettings() { QNetworkProxyFactory::setApplicationProxyFactory(nullptr); }
    // Copying is deleted because the installed factory holds a reference to this object.
    FakeProxySettings(const FakeProxySettings &) = delete;
    FakeProxySettings &operator=(const FakeProxySettings &) = delete;

    QList<QNetworkProxy> answer;
    QList<QUrl> asked;
};

// An HTTP proxy on 127.0.0.1. With status 200 it tunnels each CONNECT to `target` on 127.0.0.1;
// with another status it answers the CONNECT with it and closes.
class LocalHttpProxy : public QObject {
public:
    LocalHttpProxy(int status, quint16 target) : m_status(status), m_target(target) {
        if (!m_server.listen(QHostAddress::LocalHost, 0))
            qFatal("cannot listen on 127.0.0.1");
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                serve(socket);
        });
    }
    QNetworkProxy proxy() const {
        return QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), m_server.serverPort());
    }
    // The first line of each request received, for example "CONNECT backend.invalid:8080
    // HTTP/1.1".
    QList<QByteArray> requestLines;

private:
    void serve(QTcpSocket *socket) {
        socket->setParent(this);
        // Held by the socket's handler: freed with the socket, also when the proxy goes first.
        const auto head = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, head] {
            // Once the connection is a tunnel, reads belong to the relay handlers connected later;
            // this handler runs first, so without this return it would swallow the tunnel's bytes.
            if (socket->property("tunnel").isValid())
                return;
            *head += socket->readAll();
            // Bytes are buffered until the headers end, so a request that arrives in two reads is
            // joined before it is parsed.
            const qsizetype end = head->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            requestLines << head->left(head->indexOf("\r\n"));
            if (m_status != 200) {
                // Any status other than 200 is answered with a Proxy-Authenticate header and then
                // a close, so 407 reads as a proxy asking for credentials and 403 or 502 as a
                // refusal.
                socket->write(
                    QStringLiteral("HTTP/1.1 %1 No\r\nProxy-Authenticate: Basic realm=\"company\"\r\n"
                                   "Content-Length: 0\r\nConnection: close\r\n\r\n")
                        .arg(m_status)
                        .toLatin1());
                socket->disconnectFromHost();
                return;
            }
            socket->setProperty("tunnel", true);
            auto *upstream = new QTcpSocket(socket);
            // Bytes after the blank line were sent before the tunnel existed; end + 4 skips the
            // four bytes of CRLF CRLF, and these bytes are forwarded first once upstream connects.
            const QByteArray early = head->mid(end + 4);
            // The 200 reply goes out only after the upstream connection succeeds, and the early
            // bytes plus anything read since are forwarded before the two-way relays are wired.
            connect(upstream, &QTcpSocket::connected, socket, [socket, upstream, early] {
                socket->write("HTTP/1.1 200 Connection established\r\n\r\n");
                upstream->write(early + socket->readAll());
                connect(socket, &QTcpSocket::readyRead, upstream,
                        [socket, upstream] { upstream->write(socket->readAll()); });
                connect(upstream, &QTcpSocket::readyRead, socket,
                        [socket, upstream] { socket->write(upstream->readAll()); });
                // A disconnect on either side closes the other side.
                connect(upstream, &QTcpSocket::disconnected, socket, &QTcpSocket::disconnectFromHost);
                connect(socket, &QTcpSocket::disconnected, upstream, &QTcpSocket::disconnectFromHost);
            });
            // The tunnel always goes to the local target port, whatever host the CONNECT named,
            // which is how an unresolvable host still reaches the test server.
            upstream->connectToHost(QHostAddress::LocalHost, m_target);
        });
    }

    int m_status;
    quint16 m_target;
    QTcpServer m_server;
};

// A client against the local server, with a handler that records what it reports.
struct Rig {
    // Declared first so it is destroyed last, after the handler, the client and the server that
    // use its timers.
    FakeTimerSource timers;
    LocalStreamingServer server;
    bool online = true;
    int checks = 0; // network checks the handler made
    std::unique_ptr<backend::Client> client;
    std::unique_ptr<StreamingConnectionHandler> handler;
    QList<StreamingStatus> reports;
    // The client's loss cause as each report was made.
    QList<StreamingLossCause> causes;

    // An empty host points the client at the local server; the tests pass a host for closed ports,
    // refusing servers and names reachable only through the proxy.
    explicit Rig(std::optional<QString> key = QStringLiteral("token"), QString host = {}) {
        client = std::make_unique<backend::Client>(host.isEmpty() ? server.baseUrl() : host,
                                                   std::make_shared<FixedKey>(std::move(key)), timers);
    }

    // The check callback counts each call and answers with online; the report callback samples the
    // client's loss cause at the moment of each report.
    void startHandler() {
        handler = std::make_unique<StreamingConnectionHandler>(
            *client, timers,
            [this] {
                ++checks;
                return answer(&online);
            },
            [this](const StreamingConnectionHandlerState &state) {
                reports << state.status;
                causes << client->streaming().lastLossCause();
            });
        // Waits for connect() to return, so the first connecting report is already recorded when
        // the test goes on.
        testing::await(handler->connect());
    }

    // Waits until the server has the ping of connection `n` (1-based).
    bool pinged(int n) const {
        // n counts from 1; the client's first message on a connection is its ping, so any received
        // text means the ping has arrived.
        return server.connections().size() >= n && !server.connections()[n - 1].received.isEmpty();
    }

    // Closes what is still open so that nothing is left behind for the next test.
    ~Rig() {
        // dispose() runs first, so the handler is out of the way before the connection is closed
        // below.
        if (handler)
            handler->dispose();
        // A failed close only logs a warning, because an exception leaving a destructor would end
        // the whole test run.
        try {
            if (client->streamingConnectionStatus() != StreamingStatus::disconnected)
                testing::await(client->closeStreamingConnection());
        } catch (const std::exception &error) {
            qWarning() << "closing after the test failed:" << error.what();
        }
    }
};

QList<StreamingStatus> statuses(std::initializer_list<StreamingStatus> list) {
    return QList<StreamingStatus>(list);
}

} // namespace

class TestStreamingConnection : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Rows show the scheme mapping, that /websocket replaces the host's own path and query, that
    // auth appears only when there is a key, and that reserved characters are percent-encoded:
    // "a+b/c=d&e f" becomes a%2Bb%2Fc%3Dd%26e%20f.
    void streamingUrl_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("key"); // null: no stored session
        QTest::addColumn<QString>("expected");
        QTest::newRow("http becomes ws") << QStringLiteral("http://127.0.0.1:47080/") << QString()
                                         << QStringLiteral("ws://127.0.0.1:47080/websocket");
        QTest::newRow("https becomes wss") << QStringLiteral("https://be.example/") << QString()
                                           << QStringLiteral("wss://be.example/websocket");
        QTest::newRow("other schemes stay")
            << QStringLiteral("ws://be.example/") << QString() << QStringLiteral("ws://be.example/websocket");
        QTest::newRow("the path is replaced, the query too")
            << QStringLiteral("https://be.example/api/v1/?x=1") << QStringLiteral("k")
            << QStringLiteral("wss://be.example/websocket?auth=k");
        QTest::newRow("the key is URL-encoded")
            << QStringLiteral("http://h:1/") << QStringLiteral("a+b/c=d&e f")
            << QStringLiteral("ws://h:1/websocket?auth=a%2Bb%2Fc%3Dd%26e%20f");
    }

    void streamingUrl() {
        QFETCH(QString, host);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        // A null key in the table becomes std::nullopt, which means no stored session.
        const std::optional<QString> stored = key.isNull() ? std::nullopt : std::optional<QString>(key);
        // FullyEncoded makes the comparison see the key's percent-encoding exactly.
        QCOMPARE(backend::StreamingConnection::streamingUrl(host, stored).toString(QUrl::FullyEncoded),
                 expected);
    }

    void opensWithThePathTheKeyAndOnePing_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("query");
        // "+", "/" and "=" in the key are encoded, while "." is not.
        QTest::newRow("stored session") << QStringLiteral("ey.J+/=") << QStringLiteral("auth=ey.J%2B%2F%3D");
        QTest::newRow("no stored session") << QString() << QString();
    }

    void opensWithThePathTheKeyAndOnePing() {
        QFETCH(QString, key);
        QFETCH(QString, query);
        Rig rig(key.isNull() ? std::nullopt : std::optional<QString>(key));
        testing::await(rig.client->openStreamingConnection());
        // Opening returns while the status is still connecting; connected comes later, once the
        // server has answered the ping.
        QCOMPARE(rig.client->streamingConnectionStatus(), StreamingStatus::connecting);
        QTRY_COMPARE(rig.client->streamingConnectionStatus(), StreamingStatus::connected);

        QCOMPARE(rig.server.connections().size(), 1);
        const QUrl url = rig.server.connections()[0].requestUrl;
        QCOMPARE(url.path(), QStringLiteral("/websocket"));
        QCOMPARE(url.query(QUrl::FullyEncoded), query);
        QCOMPARE(url.hasQuery(), !query.isEmpty());
        // Exactly one ping is sent per connection, and nothing else.
        QCOMPARE(rig.server.connections()[0].received,
                 QStringList{QStringLiteral(R"({"command":"ping","args":{}})")});

        // Opening again while open does nothing.
        testing::await(rig.client->openStreamingConnection());
        // One turn of the event loop would let a second connection reach the server if one had
        // been started.
        QCoreApplication::processEvents();
        QCOMPARE(rig.server.connections().size(), 1);
    }

    // The log never carries the URL: its query is the access token.
    void theTokenIsNeverLogged() {
        testing::TestMessageLog log;
        // Turning on all corvane categories makes the check below see everything the code logs;
        // the rules are reset afterwards so other tests are not affected.
        QLoggingCategory::setFilterRules(QStringLiteral("corvane.*=true"));
        {
            Rig rig(QStringLiteral("SECRET-TOKEN"));
            // With the ping unanswered, advancing 5 s forces a loss, so the logging on the loss
            // path is covered too; the closing block puts the Rig's teardown inside the window as
            // well.
            rig.server.answerPings = false;
            rig.startHandler();
            QTRY_VERIFY(rig.pinged(1));
            rig.timers.advance(5s);
        }
        QLoggingCategory::setFilterRules(QString());
        // An empty log would pass the loop without checking anything. "websocket?" catches the
        // stream URL with any query at all.
        QVERIFY(!log.messages().isEmpty());
        for (const QString &line : log.messages())
            QVERIFY2(!line.contains(QLatin1String("SECRET-TOKEN")) &&
                         !line.contains(QLatin1String("websocket?")),
                     qPrintable(line));
    }

    // The ping is never answered: the connection is dropped after 5 s, and the handler counts down
    // once a second before trying again about 5 s after the loss.
    void silentBackendIsDroppedAndRetried() {
        Rig rig;
        rig.server.answerPings = false;
        rig.startHandler();
        QCOMPARE(rig.reports, statuses({StreamingStatus::connecting}));
        QTRY_VERIFY(rig.pinged(1));

        // At 4999 ms nothing has changed; the last 1 ms reaches the 5 s ping deadline exactly, and
        // waitingToRetry is reported just as the client becomes disconnected.
        rig.timers.advance(4999ms);
        QCOMPARE(rig.reports, statuses({StreamingStatus::connecting}));
        rig.timers.advance(1ms);
        QCOMPARE(rig.reports, statuses({StreamingStatus::connecting, StreamingStatus::waitingToRetry}));
        QCOMPARE(rig.client->streamingConnectionStatus(), StreamingStatus::disconnected);

        // Four ticks of one second add one waitingToRetry report each, 5 in all, and still no new
        // connection is made.
        for (int tick = 0; tick < 4; ++tick)
            rig.timers.advance(1s);
        QCOMPARE(rig.reports.count(StreamingStatus::waitingToRetry), 5);
        QCOMPARE(rig.reports.count(StreamingStatus::connecting), 1);
        QCoreApplication::processEvents();
        QCOMPARE(rig.server.connections().size(), 1);

        // The fifth second after the loss ends the countdown: a second connecting report, and a
        // new connection whose only message so far is its ping.
        rig.timers.advance(1s);
        QCOMPARE(rig.reports.last(), StreamingStatus::connecting);
        QCOMPARE(rig.reports.count(StreamingStatus::connecting), 2);
        QTRY_VERIFY(rig.pinged(2));
        QCOMPARE(rig.server.connections()[1].received.size(), 1);
    }

    // Offline at the end of the countdown: nothing is tried and nothing reported until the check says yes.
    void lossWithoutInternetWaitsForTheCheck() {
        Rig rig;
        rig.startHandler();
        QTRY_COMPARE(rig.reports.last(), StreamingStatus::connected);
        // Going offline before the drop makes the check at the end of the countdown fail.
        rig.online = false;
        rig.server.dropAll();
        QTRY_COMPARE(rig.reports.last(), StreamingStatus::waitingToRetry);

        // After 4 s every countdown step has been reported; from the fifth second on the check
        // says offline, and 10 more seconds add neither a report nor a connection.
        rig.timers.advance(4s);
        const qsizetype reported = rig.reports.size();
        rig.timers.advance(10s);
        QCOMPARE(rig.reports.size(), reported);
        QCoreApplication::processEvents();
        QCOMPARE(rig.server.connections().size(), 1);

        // Once the check says yes, the next second brings one report, connecting, and then a
        // second connection.
        rig.online = true;
        rig.timers.advance(1s);
        QCOMPARE(rig.reports.size(), reported + 1);
        QCOMPARE(rig.reports.last(), StreamingStatus::connecting);
        QTRY_COMPARE(rig.reports.last(), StreamingStatus::connected);
        QCOMPARE(rig.server.connections().size(), 2);
    }

    // Connected again after a loss, the countdown stops: no network check, no opening and no report each
    // second for as long as the connection stays up.
    void reconnectedHandlerStopsCounting() {
        Rig rig;
        rig.startHandler();
        QTRY_COMPARE(rig.reports.last(), StreamingStatus::connected);
        rig.server.dropAll();
        QTRY_COMPARE(rig.reports.last(), StreamingStatus::waitingToRetry);
        // Five ticks end the countdown, and because the check says online, the handler reconnects.
        for (int tick = 0; tick < 5; ++tick)
            rig.timers.advance(1s);
        QTRY_COMPARE(rig.reports.last(), StreamingStatus::connected);
        QTRY_VERIFY(rig.pinged(2));

        // The snapshot is taken after the reconnect: ten more seconds must call no check and add
        // no report, which shows the countdown timer stopped.
        const int checks = rig.checks;
        const qsizetype reported = rig.reports.size();
        for (int tick = 0; tick < 10; ++tick) {
            rig.timers.advance(1s);
            QTest::qWait(20); // the pongs come in real time
        }
        QCOMPARE(rig.checks, checks);
        QCOMPARE(rig.reports.size(), reported);
        QCOMPARE(rig.server.connections().size(), 2);
    }

    void disposedHandlerHearsNothingMore() {
        Rig rig;
        rig.startHandler();
        QTRY_COMPARE(rig.reports.last(), StreamingStatus::connected);
        // After dispose() the drop still disconnects the client, but the handler reports nothing
        // and leaves no fake timer running.
        rig.handler->dispose();
        const auto before = rig.reports;
        rig.server.dropAll();
        QTRY_COMPARE(rig.client->streamingConnectionStatus(), StreamingStatus::disconnected);
        rig.timers.advance(10s);
        QCOMPARE(rig.reports, before);
        QCOMPARE(rig.timers.activeTimers(), 0);
    }

    void frames_data() {
        QTest::addColumn<bool>("answerPings");
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<bool>("binary");
        QTest::addColumn<bool>("endsConnection");
        // A data column: the type name expected at devices.deviceStatus, or empty when none should
        // arrive.
        QTest::addColumn<QString>("delivered"); // type name that reaches devices.deviceStatus
        QTest::addColumn<QString>("logged");

        // With answerPings false the row's frame is the first message the client gets; rows marked
        // endsConnection must end the connection and be retried.
        QTest::newRow("command frame is a first message")
            << true << QByteArray() << false << false << QString() << QString();
        QTest::newRow("envelope reaches its endpoint")
            << false << kDeviceStatusFrame << false << false << QStringLiteral("DeviceConnectionStatus")
            << QString();
        // A binary frame ends the connection, and some logged line contains the word "binary".
        QTest::newRow("binary frame")
            << false << QByteArray("\x01\x02", 2) << true << true << QString() << QStringLiteral("binary");
        QTest::newRow("not JSON") << false << QByteArray("{oops") << false << true << QString() << QString();
        QTest::newRow("JSON but not an object")
            << false << QByteArray("[1]") << false << true << QString() << QString();
        QTest::newRow("undecodable object")
            << false
            << QByteArray(
                   R"({"endpoint":"devices.deviceStatus","object":{"className":"devices.Nope","data":{}}})")
            << false << true << QString() << QString();
        // An unknown endpoint ends the connection and is logged by name.
        QTest::newRow("unknown endpoint")
            << false
            << QByteArray(R"({"endpoint":"devices.nope","object":)"
                          R"({"className":"ServerException","data":{"message":"m","errorType":0}}})")
            << false << true << QString() << QStringLiteral("Endpoint devices.nope was not found");
    }

    void frames() {
        QFETCH(bool, answerPings);
        QFETCH(QByteArray, frame);
        QFETCH(bool, binary);
        QFETCH(bool, endsConnection);
        QFETCH(QString, delivered);
        QFETCH(QString, logged);

        testing::TestMessageLog log;
        Rig rig;
        rig.server.answerPings = answerPings;
        // An empty frame means nothing is queued after the ping.
        if (!frame.isEmpty())
            rig.server.framesAfterPing.append({frame, binary});
        QStringList reached;
        // The listener records the type name of each object delivered to devices.deviceStatus;
        // only the envelope row expects one.
        auto subscription = rig.client->modules().device.deviceStatus.stream().listen(
            [&](const backend::ProtocolValue &value) { reached << value.typeName(); });
        rig.startHandler();

        // In rows that keep the connection, the reports are exactly connecting then connected, and
        // one connection is open on the server.
        if (!endsConnection) {
            QTRY_COMPARE(rig.reports.last(), StreamingStatus::connected);
            QCOMPARE(rig.reports, statuses({StreamingStatus::connecting, StreamingStatus::connected}));
            QCOMPARE(reached, delivered.isEmpty() ? QStringList() : QStringList{delivered});
            QCOMPARE(rig.server.openCount(), 1);
            return;
        }
        QTRY_COMPARE(rig.reports.last(), StreamingStatus::waitingToRetry);
        QCOMPARE(rig.reports, statuses({StreamingStatus::connecting, StreamingStatus::waitingToRetry}));
        QVERIFY(reached.isEmpty());
        // The server side must see its socket closed too, not just the client's status.
        QTRY_COMPARE(rig.server.openCount(), 0);
        if (!logged.isEmpty()) {
            const QStringList lines = log.messages().filter(logged);
            QVERIFY2(!lines.isEmpty(), qPrintable(log.messages().join(u'\n')));
        }

        // The handler treats it like any loss: it tries again 5 s later.
        rig.timers.advance(5s);
        QCOMPARE(rig.reports.last(), StreamingStatus::connecting);
        QTRY_VERIFY(rig.pinged(2));
    }

    void lossCauseOfASocketError_data() {
        // Each row maps a socket error, its text and whether the socket had been upgraded to a
        // loss cause; for a refused connection the text decides which cause applies.
        QTest::addColumn<QAbstractSocket::SocketError>("error");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("wasConnected");
        QTest::addColumn<StreamingLossCause>("cause");
        const QString refusedUpgrade =
            QStringLiteral("QWebSocketPrivate::processHandshake: Unhandled http status code: %1 (%2).");
        QTest::newRow("nobody listens")
            << QAbstractSocket::ConnectionRefusedError << QStringLiteral("Connection refused") << false
            << StreamingLossCause::refused;
        // A handshake refused with 401 means the backend rejected the session:
        // authenticationRefused.
        QTest::newRow("upgrade: 401") << QAbstractSocket::ConnectionRefusedError
                                      << refusedUpgrade.arg(401).arg(QStringLiteral("Unauthorized")) << false
                                      << StreamingLossCause::authenticationRefused;
        // Anyone's refusal (a firewall, a proxy): a new session would not change it.
        QTest::newRow("upgrade: 403") << QAbstractSocket::ConnectionRefusedError
                                      << refusedUpgrade.arg(403).arg(QStringLiteral("Forbidden")) << false
                                      << StreamingLossCause::upgradeRefused;
        QTest::newRow("upgrade: 500") << QAbstractSocket::ConnectionRefusedError
                                      << refusedUpgrade.arg(500).arg(QStringLiteral("Internal Server Error"))
                                      << false << StreamingLossCause::upgradeRefused;
        QTest::newRow("time-out") << QAbstractSocket::SocketTimeoutError
                                  << QStringLiteral("Socket operation timed out") << false
                                  << StreamingLossCause::timedOut;
        QTest::newRow("name not found")
            << QAbstractSocket::HostNotFoundError << QStringLiteral("Host not found") << false
            << StreamingLossCause::hostNotFound;
        QTest::newRow("the proxy wants credentials")
            << QAbstractSocket::ProxyAuthenticationRequiredError
            << QStringLiteral("Proxy requires authentication") << false
            << StreamingLossCause::proxyAuthenticationRequired;
        QTest::newRow("the proxy refuses")
            << QAbstractSocket::ProxyConnectionRefusedError << QStringLiteral("Connection refused") << false
            << StreamingLossCause::proxyFailed;
        QTest::newRow("the proxy drops it") << QAbstractSocket::ProxyConnectionClosedError
                                            << QStringLiteral("Proxy connection closed prematurely") << false
                                            << StreamingLossCause::proxyFailed;
        QTest::newRow("the proxy is silent")
            << QAbstractSocket::ProxyConnectionTimeoutError << QStringLiteral("Proxy connection timed out")
            << false << StreamingLossCause::proxyFailed;
        QTest::newRow("the proxy's name is unknown")
            << QAbstractSocket::ProxyNotFoundError << QStringLiteral("Proxy host not found") << false
            << StreamingLossCause::proxyFailed;
        QTest::newRow("the proxy's error page")
            << QAbstractSocket::ProxyProtocolError << QStringLiteral("Error communicating with HTTP proxy")
            << false << StreamingLossCause::proxyFailed;
        // RemoteHostClosedError after the upgrade counts as closedByServer.
        QTest::newRow("closed by the backend") << QAbstractSocket::RemoteHostClosedError
                                               << QStringLiteral("The remote host closed the connection")
                                               << true << StreamingLossCause::closedByServer;
        // The same NetworkError gives unreachable before the upgrade and closedByServer after it,
        // so wasConnected decides.
        QTest::newRow("other, before the upgrade")
            << QAbstractSocket::NetworkError << QStringLiteral("Network unreachable") << false
            << StreamingLossCause::unreachable;
        QTest::newRow("other, once connected")
            << QAbstractSocket::NetworkError << QStringLiteral("Connection reset by peer") << true
            << StreamingLossCause::closedByServer;
    }
    void lossCauseOfASocketError() {
        QFETCH(QAbstractSocket::SocketError, error);
        QFETCH(QString, text);
        QFETCH(bool, wasConnected);
        // QTEST fetches the "cause" column and compares it with the computed cause.
        QTEST(backend::StreamingConnection::lossCauseOf(error, text, wasConnected), "cause");
    }

    // Qt reports a proxy's 403 to the CONNECT as a denied access: the proxy's doing only when there is one.
    void deniedAccessIsTheProxysWhenThereIsOne() {
        using backend::StreamingConnection;
        const QString text = QStringLiteral("Proxy denied connection");
        // The last argument says whether a proxy is in use: with one, SocketAccessError becomes
        // proxyFailed, and without one it becomes unreachable.
        QCOMPARE(StreamingConnection::lossCauseOf(QAbstractSocket::SocketAccessError, text, false,
                                                  QWebSocketProtocol::CloseCodeNormal, true),
                 StreamingLossCause::proxyFailed);
        QCOMPARE(StreamingConnection::lossCauseOf(QAbstractSocket::SocketAccessError, text, false,
                                                  QWebSocketProtocol::CloseCodeNormal, false),
                 StreamingLossCause::unreachable);
        // Once upgraded, the backend ended it, whatever way it took.
        QCOMPARE(StreamingConnection::lossCauseOf(QAbstractSocket::RemoteHostClosedError, QString(), true,
                                                  QWebSocketProtocol::CloseCodeNormal, true),
                 StreamingLossCause::closedByServer);
    }

    // Each way a real connection ends leaves its cause, already there when the handler hears of the loss.
    void causeOfEachLoss_data() {
        // how names the way causeOfEachLoss() produces each loss; cause is what the client must
        // record for it.
        QTest::addColumn<QString>("how");
        QTest::addColumn<StreamingLossCause>("cause");
        QTest::newRow("ping not answered") << QStringLiteral("silent") << StreamingLossCause::noPingAnswer;
        QTest::newRow("the backend closes it")
            << QStringLiteral("drop") << StreamingLossCause::closedByServer;
        QTest::newRow("the backend refuses the session once upgraded")
            << QStringLiteral("policy") << StreamingLossCause::upgradeRefused;
        QTest::newRow("unreadable frame")
            << QStringLiteral("garbage") << StreamingLossCause::unreadableMessage;
        QTest::newRow("nobody listens") << QStringLiteral("closed port") << StreamingLossCause::refused;
        QTest::newRow("the address never answers") << QStringLiteral("mute") << StreamingLossCause::timedOut;
        QTest::newRow("upgrade refused with 401")
            << QStringLiteral("401") << StreamingLossCause::authenticationRefused;
        QTest::newRow("upgrade refused with 403")
            << QStringLiteral("403") << StreamingLossCause::upgradeRefused;
        QTest::newRow("upgrade refused with 500")
            << QStringLiteral("500") << StreamingLossCause::upgradeRefused;
        QTest::newRow("the backend's authorization error pushed")
            << QStringLiteral("auth error") << StreamingLossCause::authenticationRefused;
        QTest::newRow("network lost") << QStringLiteral("network") << StreamingLossCause::networkLost;
    }
    void causeOfEachLoss() {
        QFETCH(QString, how);
        QFETCH(StreamingLossCause, cause);
        std::unique_ptr<RefusingHttpServer> refusing;
        QString host;
        // For these rows the host is not the streaming server: a closed port, or a
        // RefusingHttpServer whose status is the row name as a number; "mute".toInt() gives 0, the
        // server that never answers.
        if (how == QLatin1String("closed port"))
            host = closedPortUrl();
        if (how == QLatin1String("401") || how == QLatin1String("403") || how == QLatin1String("500") ||
            how == QLatin1String("mute")) {
            refusing = std::make_unique<RefusingHttpServer>(how.toInt());
            host = refusing->baseUrl();
        }
        Rig rig(QStringLiteral("token"), host);
        rig.server.answerPings = how != QLatin1String("silent");
        if (how == QLatin1String("garbage"))
            rig.server.framesAfterPing.append({QByteArray("{oops"), false});
        // Every row gets a connectivity source, so the network row can push none through it.
        StreamController<ConnectivityKind> kinds;
        rig.client->setConnectivityMonitor(kinds.stream());
        // Before anything happens the cause is none.
        QCOMPARE(rig.client->streaming().lastLossCause(), StreamingLossCause::none);
        rig.startHandler();

        if (how == QLatin1String("silent")) {
            QTRY_VERIFY(rig.pinged(1));
            // The ping was received but never answered, so 5 s later the cause is noPingAnswer.
            rig.timers.advance(5s);
        } else if (how == QLatin1String("mute")) {
            // The request is in and unanswered; the client's own 5 s limit then gives timedOut.
            QTRY_COMPARE(refusing->requests, 1); // it keeps quiet
            rig.timers.advance(5s);
        } else if (how == QLatin1String("drop") || how == QLatin1String("network") ||
                   how == QLatin1String("policy") || how == QLatin1String("auth error")) {
            QTRY_COMPARE(rig.reports.last(), StreamingStatus::connected);
            QCOMPARE(rig.client->streaming().lastLossCause(), StreamingLossCause::none);
            if (how == QLatin1String("drop")) {
                rig.server.dropAll();
            } else if (how == QLatin1String("policy")) {
                // A policy-violation close from the server after the upgrade gives upgradeRefused.
                rig.server.latest()->close(QWebSocketProtocol::CloseCodePolicyViolated,
                                           QStringLiteral("Unauthorized"));
            } else if (how == QLatin1String("auth error")) {
                // An AuthException object pushed on any endpoint gives authenticationRefused.
                rig.server.sendText(QStringLiteral(
                    R"({"endpoint":"devices.deviceStatus","object":{"className":"authorization.AuthException",)"
                    R"("data":{"message":"The key has expired","errorType":0}}})"));
            } else {
                // The 1 s advance passes the monitor's start grace, so the none counts and the
                // client closes with networkLost.
                rig.timers.advance(1s);
                kinds.add(ConnectivityKind::none);
            }
        }
        QTRY_COMPARE(rig.reports.last(), StreamingStatus::waitingToRetry);
        // The cause is already set when the handler reports, not only afterwards.
        QCOMPARE(rig.causes.last(), cause);
        QCOMPARE(rig.client->streaming().lastLossCause(), cause);

        // The next attempt keeps saying why the last one failed.
        rig.timers.advance(5s);
        // The new attempt's connecting report still carries the previous attempt's cause.
        QCOMPARE(rig.reports.last(), StreamingStatus::connecting);
        QCOMPARE(rig.client->streaming().lastLossCause(), cause);
    }

    // The stream takes the proxy the system's settings give the backend's https (or http) address,
    // asked without the session key; this computer is never proxied.
    void proxyForTheStream_data() {
        QTest::addColumn<QString>("stream");
        QTest::addColumn<QList<QNetworkProxy>>("settings");
        QTest::addColumn<QString>("asked"); // empty: the settings are not asked
        QTest::addColumn<QNetworkProxy>("proxy");
        const QNetworkProxy http(QNetworkProxy::HttpProxy, QStringLiteral("proxy.example"), 3128);
        const QNetworkProxy socks(QNetworkProxy::Socks5Proxy, QStringLiteral("socks.example"), 1080);
        const QNetworkProxy caching(QNetworkProxy::HttpCachingProxy, QStringLiteral("cache.example"), 8080);
        const QNetworkProxy none(QNetworkProxy::NoProxy);
        const QString secure = QStringLiteral("wss://be.example:8443/websocket?auth=SECRET");
        // The lookup drops the key's query and maps the scheme: wss is asked as https and ws as
        // http, keeping host, port and path.
        QTest::newRow("wss is asked as https") << secure << QList<QNetworkProxy>{http}
                                               << QStringLiteral("https://be.example:8443/websocket") << http;
        QTest::newRow("ws is asked as http")
            << QStringLiteral("ws://be.example/websocket?auth=SECRET") << QList<QNetworkProxy>{http}
            << QStringLiteral("http://be.example/websocket") << http;
        QTest::newRow("a SOCKS proxy") << secure << QList<QNetworkProxy>{socks}
                                       << QStringLiteral("https://be.example:8443/websocket") << socks;
        QTest::newRow("direct") << secure << QList<QNetworkProxy>{none}
                                << QStringLiteral("https://be.example:8443/websocket") << none;
        // An empty answer from the settings means direct.
        QTest::newRow("nothing said is direct")
            << secure << QList<QNetworkProxy>{} << QStringLiteral("https://be.example:8443/websocket")
            << none;
        // An HttpCachingProxy cannot tunnel, so it is skipped and the next entry is taken.
        QTest::newRow("a caching proxy cannot tunnel: the next one")
            << secure << QList<QNetworkProxy>{caching, http}
            << QStringLiteral("https://be.example:8443/websocket") << http;
        // Entries are taken in order, so a NoProxy that comes first wins.
        QTest::newRow("direct before a proxy is direct")
            << secure << QList<QNetworkProxy>{none, http}
            << QStringLiteral("https://be.example:8443/websocket") << none;
        // Loopback hosts, meaning any 127.x address, localhost and [::1], are never proxied, and
        // the settings are not even asked.
        for (const char *host : {"127.0.0.1", "127.3.4.5", "localhost", "[::1]"})
            QTest::newRow(qPrintable(QStringLiteral("loopback %1").arg(QLatin1String(host))))
                << QStringLiteral("ws://%1:47080/websocket?auth=SECRET").arg(QLatin1String(host))
                << QList<QNetworkProxy>{http} << QString() << none;
    }
    void proxyForTheStream() {
        QFETCH(QString, stream);
        QFETCH(QList<QNetworkProxy>, settings);
        QFETCH(QString, asked);
        QFETCH(QNetworkProxy, proxy);
        FakeProxySettings system(settings);
        const QNetworkProxy chosen = backend::StreamingConnection::proxyFor(QUrl(stream));
        // QNetworkProxy is compared field by field: type, host and port.
        QCOMPARE(chosen.type(), proxy.type());
        QCOMPARE(chosen.hostName(), proxy.hostName());
        QCOMPARE(chosen.port(), proxy.port());
        if (asked.isEmpty()) {
            QVERIFY(system.asked.isEmpty());
        } else {
            // Exactly one lookup per call, and its URL never carries the key.
            QCOMPARE(system.asked.size(), 1);
            QCOMPARE(system.asked.first().toString(QUrl::FullyEncoded), asked);
        }
    }

    // A real stream through a proxy: it goes up through the tunnel, and a proxy that refuses leaves a
    // cause that names the proxy.
    void streamThroughTheSystemProxy_data() {
        QTest::addColumn<int>("proxyStatus"); // 0: nobody listens at the proxy's address
        QTest::addColumn<bool>("secure");     // wss, whose TLS socket reports its error after the loss
        QTest::addColumn<StreamingLossCause>("cause");
        QTest::newRow("tunnelled") << 200 << false << StreamingLossCause::none;
        QTest::newRow("407") << 407 << false << StreamingLossCause::proxyAuthenticationRequired;
        QTest::newRow("407, wss") << 407 << true << StreamingLossCause::proxyAuthenticationRequired;
        QTest::newRow("403, wss") << 403 << true << StreamingLossCause::proxyFailed;
        QTest::newRow("502") << 502 << false << StreamingLossCause::proxyFailed;
        QTest::newRow("proxy not running") << 0 << false << StreamingLossCause::proxyFailed;
        QTest::newRow("proxy not running, wss") << 0 << true << StreamingLossCause::proxyFailed;
    }
    void streamThroughTheSystemProxy() {
        QFETCH(int, proxyStatus);
        QFETCH(bool, secure);
        QFETCH(StreamingLossCause, cause);
        // A name nobody resolves: only the proxy can reach it.
        Rig rig(QStringLiteral("token"), secure ? QStringLiteral("https://backend.invalid:8443/")
                                                : QStringLiteral("http://backend.invalid:8080/"));
        // For proxyStatus 0 a tunnelling proxy is built, but the port below is replaced by a
        // closed one, so nothing answers at the configured address.
        LocalHttpProxy proxy(proxyStatus == 0 ? 200 : proxyStatus, rig.server.port());
        QNetworkProxy system = proxy.proxy();
        if (proxyStatus == 0)
            system.setPort(QUrl(closedPortUrl()).port());
        FakeProxySettings settings({system});
        rig.startHandler();
        if (proxyStatus == 200) {
            QTRY_COMPARE(rig.reports.last(), StreamingStatus::connected);
            // The proxy saw a CONNECT for the unresolvable name and port, and the settings were
            // asked once with the stream URL in http form, without the key.
            QCOMPARE(proxy.requestLines, QList<QByteArray>{"CONNECT backend.invalid:8080 HTTP/1.1"});
            QCOMPARE(settings.asked,
                     QList<QUrl>{QUrl(QStringLiteral("http://backend.invalid:8080/websocket"))});
            return;
        }
        QTRY_COMPARE(rig.reports.last(), StreamingStatus::waitingToRetry);
        QCOMPARE(rig.client->streaming().lastLossCause(), cause);
        // With nothing listening there is no request line to check.
        if (proxyStatus != 0)
            QCOMPARE(proxy.requestLines.size(), 1);
        // Tried again on the usual schedule, still saying why.
        rig.timers.advance(5s);
        QCOMPARE(rig.reports.last(), StreamingStatus::connecting);
        // The retry fails the same way, and the cause stays the same.
        QTRY_COMPARE(rig.reports.last(), StreamingStatus::waitingToRetry);
        QCOMPARE(rig.client->streaming().lastLossCause(), cause);
    }

    // Closing on purpose is no loss to explain, whether the connection is up or waits to retry: a
    // logout between attempts must not leave the next sign-in's first "connecting" explained by the old
    // connection's loss.
    void closingOnPurposeLeavesNoCause_data() {
        QTest::addColumn<bool>("betweenAttempts");
        QTest::newRow("while connected") << false;
        QTest::newRow("while waiting to retry") << true;
    }
    void closingOnPurposeLeavesNoCause() {
        QFETCH(bool, betweenAttempts);
        Rig rig;
        rig.startHandler();
        QTRY_COMPARE(rig.reports.last(), StreamingStatus::connected);
        rig.server.dropAll();
        QTRY_COMPARE(rig.reports.last(), StreamingStatus::waitingToRetry);
        QCOMPARE(rig.client->streaming().lastLossCause(), StreamingLossCause::closedByServer);
        // Between attempts the client is closed while waiting to retry; otherwise it reconnects
        // after 5 s and is closed through the handler, which reports disconnected.
        if (betweenAttempts) {
            testing::await(rig.client->closeStreamingConnection());
        } else {
            rig.timers.advance(5s);
            QTRY_COMPARE(rig.reports.last(), StreamingStatus::connected);
            rig.handler->close();
            QTRY_COMPARE(rig.reports.last(), StreamingStatus::disconnected);
        }
        // Either way, the closedByServer cause left by the drop is cleared.
        QCOMPARE(rig.client->streaming().lastLossCause(), StreamingLossCause::none);
    }

    // The first 1 s after the monitor starts, a "none" is taken as the platform not having looked yet.
    void connectivityMonitorGracePeriod_data() {
        QTest::addColumn<int>("firstAfterMs");
        QTest::addColumn<QList<ConnectivityKind>>("kinds");
        QTest::addColumn<QList<bool>>("reported");
        // 999 ms is inside the 1 s grace, so the first none is dropped; at 1000 ms it already
        // counts.
        QTest::newRow("early first none is ignored")
            << 999 << QList<ConnectivityKind>{ConnectivityKind::none} << QList<bool>{};
        QTest::newRow("first none after the grace counts")
            << 1000 << QList<ConnectivityKind>{ConnectivityKind::none} << QList<bool>{false};
        // Only the first none is spared: the second one is reported as false even at 0 ms.
        QTest::newRow("only the first is spared")
            << 0 << QList<ConnectivityKind>{ConnectivityKind::none, ConnectivityKind::none}
            << QList<bool>{false};
        // A real network kind ends the grace: wifi reports true, and the none after it reports
        // false.
        QTest::newRow("an early network counts")
            << 0 << QList<ConnectivityKind>{ConnectivityKind::wifi, ConnectivityKind::none}
            << QList<bool>{true, false};
    }

    void connectivityMonitorGracePeriod() {
        QFETCH(int, firstAfterMs);
        QFETCH(QList<ConnectivityKind>, kinds);
        QFETCH(QList<bool>, reported);
        FakeTimerSource timers;
        StreamController<ConnectivityKind> source;
        QList<bool> seen;
        backend::ConnectivityMonitor monitor(source.stream(), timers,
                                             [&](bool connected) { seen << connected; }, {});
        // Time moves before any kind is sent, so the row's delay is when the first kind arrives.
        timers.advance(std::chrono::milliseconds(firstAfterMs));
        for (ConnectivityKind kind : kinds)
            source.add(kind);
        QCOMPARE(seen, reported);
    }

    void lostConnectivityClosesTheOpenConnection() {
        Rig rig;
        StreamController<ConnectivityKind> kinds;
        // The monitor is given before the handler starts, and hasConnectivityMonitor() confirms it
        // was taken.
        rig.client->setConnectivityMonitor(kinds.stream());
        QVERIFY(rig.client->hasConnectivityMonitor());
        rig.startHandler();
        QTRY_COMPARE(rig.reports.last(), StreamingStatus::connected);
        // One second passes the grace, so the none counts; the client closes the open connection
        // and the handler goes to waitingToRetry.
        rig.timers.advance(1s);
        kinds.add(ConnectivityKind::none);
        QTRY_COMPARE(rig.reports.last(), StreamingStatus::waitingToRetry);
        QTRY_COMPARE(rig.server.openCount(), 0);

        // The source going away drops the monitor, so that the next one can be given.
        kinds.close();
        QTRY_VERIFY(!rig.client->hasConnectivityMonitor());
    }

    // The monitor dropped when its kinds end still goes with the connection when no event loop turns
    // in between (as when the client shuts down right after its source).
    void endedMonitorGoesWithTheConnection() {
        FakeTimerSource timers;
        // Port 9 and no key: the client is never opened here, only given a monitor.
        auto client = std::make_unique<backend::Client>(QStringLiteral("http://127.0.0.1:9"),
                                                        std::make_shared<FixedKey>(std::nullopt), timers);
        StreamController<ConnectivityKind> kinds;
        client->setConnectivityMonitor(kinds.stream());
        // Its start grace is the only timer running.
        QCOMPARE(timers.activeTimers(), 1);
        kinds.close();
        QVERIFY(!client->hasConnectivityMonitor());
        client.reset();
        // Destroying the client right after its source ends must also stop the grace timer,
        // leaving no timer active.
        QCOMPARE(timers.activeTimers(), 0);
    }
};

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestStreamingConnection)
#include "tst_streaming_connection.moc"
