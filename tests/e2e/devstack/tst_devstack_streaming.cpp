// The streaming stand-in: status, ping and pushes over a WebSocket, and whom it refuses.
#include "devstack_test.h"

using namespace devstack_test;

class TestDevstackStreaming : public DevstackTest {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { startDevstack(); }
    void init() { resetDevstack(); }
    void cleanupTestCase() { stopDevstack(); }

    void streamingStatusPingAndPushes();
    void streamingWithoutSession();
    void streamingRefusesBadKey_data();
    void streamingRefusesBadKey();
    void openStreamOutlivesItsKey();
};

void TestDevstackStreaming::streamingStatusPingAndPushes() {
    // The backend access key from the login goes in the auth query item of a ws URL on the
    // backend's /websocket path. It is the only credential the stream is given.
    const QString key = text(loginAs(kMira), "access");
    QWebSocket socket;
    QSignalSpy messages(&socket, &QWebSocket::textMessageReceived);
    QSignalSpy closed(&socket, &QWebSocket::disconnected);
    QUrl url = backend(QStringLiteral("/websocket"));
    url.setScheme(QStringLiteral("ws"));
    url.setQuery(QStringLiteral("auth=") + key);
    socket.open(url);
    // Parses the frame at that index of the spy. Exceptions are turned off, so a frame that is not
    // JSON yields a discarded value and the checks that follow fail instead of throwing.
    auto message = [&](int index) {
        const QByteArray frame = messages.at(index).at(0).toString().toUtf8();
        return Json::parse(frame.constData(), frame.constData() + frame.size(), nullptr, false);
    };

    // The status arrives as soon as the connection opens.
    QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 1, 5000);
    Json status = message(0);
    QCOMPARE(text(status, "endpoint"), QStringLiteral("devices.deviceStatus"));
    QCOMPARE(text(status.at("object"), "className"), QStringLiteral("devices.DeviceConnectionStatus"));
    const Json &data = status.at("object").at("data");
    QCOMPARE(text(data, "ip"), QStringLiteral("127.0.0.1"));
    QCOMPARE(text(data.at("location").at("city"), "name"), QStringLiteral("Belgrade"));
    QCOMPARE(text(data.at("location").at("country"), "code"), QStringLiteral("RS"));
    QVERIFY(!text(data, "dateTime").isEmpty());

    socket.sendTextMessage(QStringLiteral(R"({"command":"ping","args":{}})"));
    QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 2, 5000);
    QCOMPARE(text(message(1), "command"), QStringLiteral("pong"));

    // A new public address is pushed with the location the table gives for it.
    QCOMPARE(control("POST", QStringLiteral("/streaming/device-status"), {{"ip", "203.0.113.10"}}).status,
             200);
    QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 3, 5000);
    status = message(2);
    QCOMPARE(text(status.at("object").at("data"), "ip"), QStringLiteral("203.0.113.10"));
    QCOMPARE(text(status.at("object").at("data").at("location").at("country"), "code"), QStringLiteral("DE"));
    // An address the table does not list is pushed with a null location instead of an empty or
    // default one.
    control("POST", QStringLiteral("/streaming/device-status"), {{"ip", "198.18.0.1"}});
    QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 4, 5000);
    QVERIFY(message(3).at("object").at("data").at("location").is_null());

    // Raw messages go out as given.
    const Json raw = {{"endpoint", "devices.unknown"}, {"object", {{"className", "int"}, {"data", 1}}}};
    // The push control answers with how many open streams received the message, which is 1 here:
    // this socket.
    QCOMPARE(
        control("POST", QStringLiteral("/streaming/push"), {{"message", raw}}).json().at("sent").get<int>(),
        1);
    QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 5, 5000);
    // Compared as parsed JSON, so the frame must match the message's content while member order
    // and spacing are free.
    QVERIFY(message(4) == raw);

    // Pings can go unanswered.
    control("POST", QStringLiteral("/streaming/pings"), {{"answer", false}});
    socket.sendTextMessage(QStringLiteral(R"({"command":"ping","args":{}})"));
    QTest::qWait(300);
    QCOMPARE(messages.size(), 5);

    // Logout reaches the open stream as the backend's error object.
    QCOMPARE(rpc(QStringLiteral("authorization.logout"), Json::object(), key).status, 200);
    QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 6, 5000);
    QCOMPARE(text(message(5).at("object"), "className"), QStringLiteral("ServerException"));
    QCOMPARE(message(5).at("object").at("data").at("errorType").get<int>(), 3);

    // The drop control closes every open stream and reports how many it closed. The server's
    // connection count is polled until it also reaches 0.
    QCOMPARE(control("POST", QStringLiteral("/streaming/drop")).json().at("dropped").get<int>(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(closed.size(), 1, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(
        control("GET", QStringLiteral("/streaming")).json().at("connections").get<int>(), 0, 5000);
}

void TestDevstackStreaming::streamingWithoutSession() {
    // The session is ended before connecting. The handshake still completes, and the only frame is
    // the error object.
    const QString key = text(loginAs(kMira), "access");
    QCOMPARE(rpc(QStringLiteral("authorization.logout"), Json::object(), key).status, 200);
    QWebSocket socket;
    QSignalSpy messages(&socket, &QWebSocket::textMessageReceived);
    QUrl url = backend(QStringLiteral("/websocket"));
    url.setScheme(QStringLiteral("ws"));
    url.setQuery(QStringLiteral("auth=") + key);
    socket.open(url);
    QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 1, 5000);
    const QByteArray frame = messages.at(0).at(0).toString().toUtf8();
    // Compared byte for byte, so field order, spacing and the message text are all fixed here, not
    // just the values.
    QCOMPARE(
        frame,
        QByteArray(
            R"({"endpoint":"devices.deviceStatus","object":{"className":"ServerException","data":{"message":"Device session not found","errorType":3}}})"));
    socket.close();
}

void TestDevstackStreaming::streamingRefusesBadKey_data() {
    // Three bad keys: no auth item at all, a three-part string the backend never issued, and an
    // identity access token, which the backend must not accept as its own key.
    QTest::addColumn<QString>("key");
    QTest::newRow("no key") << QString();
    QTest::newRow("forged key") << QStringLiteral("a.b.c");
    QTest::newRow("identity access token") << QStringLiteral("identity");
}

void TestDevstackStreaming::streamingRefusesBadKey() {
    QFETCH(QString, key);
    // Swapped here for a real identity access token, which cannot be written into the data row as
    // a literal.
    if (key == QLatin1String("identity"))
        key = text(identityTokensFor(kMira), "access_token");
    // Refused at the handshake with the RPC calls' answer, never upgraded and then closed.
    const Response refused = upgrade(key.isNull() ? QString() : QStringLiteral("auth=") + key);
    QCOMPARE(refused.status, 401);
    QCOMPARE(refused.body, QByteArray("Unauthorized"));
    QVERIFY(refused.headers.value("content-type").startsWith("text/plain"));
    // No stream was opened, and the request log for /websocket holds exactly one request, this
    // handshake.
    QCOMPARE(openStreams(), 0);
    const Json recorded = control("GET", QStringLiteral("/requests?path=/websocket")).json();
    QCOMPARE(recorded.at("requests").size(), std::size_t(1));

    // As the client meets it.
    QWebSocket socket;
    QSignalSpy messages(&socket, &QWebSocket::textMessageReceived);
    QSignalSpy connected(&socket, &QWebSocket::connected);
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    QSignalSpy failed(&socket, &QWebSocket::errorOccurred);
#else
    QSignalSpy failed(&socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error));
#endif
    QUrl url = backend(QStringLiteral("/websocket"));
    url.setScheme(QStringLiteral("ws"));
    url.setQuery(key.isNull() ? QString() : QStringLiteral("auth=") + key);
    socket.open(url);
    // The client sees the refusal as a failed handshake. It never reaches connected and receives
    // no frame, and its error text must mention 401.
    QTRY_VERIFY_WITH_TIMEOUT(!failed.isEmpty(), 5000);
    QVERIFY2(socket.errorString().contains(QStringLiteral("401")), qPrintable(socket.errorString()));
    QCOMPARE(connected.size(), 0);
    QCOMPARE(messages.size(), 0);
}

void TestDevstackStreaming::openStreamOutlivesItsKey() {
    // Sets the backend access key lifetime to 20 s. The clock offset of 3600 s set later puts the
    // key far past expiry.
    control("PUT", QStringLiteral("/token-lifetimes"), {{"backendAccess", 20}});
    const QString key = text(loginAs(kMira), "access");
    QWebSocket socket;
    QSignalSpy messages(&socket, &QWebSocket::textMessageReceived);
    QSignalSpy closed(&socket, &QWebSocket::disconnected);
    QUrl url = backend(QStringLiteral("/websocket"));
    url.setScheme(QStringLiteral("ws"));
    url.setQuery(QStringLiteral("auth=") + key);
    socket.open(url);
    QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 1, 5000);

    // The key runs out: the open stream goes on, a new one is refused.
    control("PUT", QStringLiteral("/clock"), {{"offsetSeconds", 3600}});
    // A new handshake with the same key is now refused with 401. The socket opened before the
    // clock moved keeps answering pings, keeps receiving pushes and is not closed.
    QCOMPARE(upgrade(QStringLiteral("auth=") + key).status, 401);
    socket.sendTextMessage(QStringLiteral(R"({"command":"ping","args":{}})"));
    QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 2, 5000);
    QVERIFY(messages.at(1).at(0).toString().contains(QStringLiteral("pong")));
    QCOMPARE(control("POST", QStringLiteral("/streaming/device-status"), {{"ip", "203.0.113.10"}}).status,
             200);
    QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 3, 5000);
    QVERIFY(messages.at(2).at(0).toString().contains(QStringLiteral("203.0.113.10")));
    QCOMPARE(closed.size(), 0);
    // The expired key's stream is still counted as open, so expiry is checked only when a stream
    // opens.
    QCOMPARE(openStreams(), 1);
}

QTEST_GUILESS_MAIN(TestDevstackStreaming)
#include "tst_devstack_streaming.moc"
