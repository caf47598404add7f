/*
 * Drives ServerPodWebSocketProvider against a local streaming server, a fake timer source and a
 * fake connectivity service, and checks its two streams: connection status and device connection
 * status. Rig wires these pieces together and records every status, and, once follow() is called,
 * every device value as text through describe(). The tests push frames from the server, drop
 * sockets, advance fake time and switch connectivity, then compare the recorded sequences. Two
 * tests drive WebSocketEndpoint on its own, feeding frames straight into a client that opens no
 * connection.
 */
#include "await.h"
#include "backend_client/corvane_be_client/protocol.h"
#include "data/connection/combine_connection_data.h"
#include "data/web_sockets/server_pod_web_socket_provider.h"
#include "fake_connectivity_service.h"
#include "fake_timer_source.h"
#include "local_streaming_server.h"

#include <QTest>

using namespace corvane;
using namespace std::chrono_literals;
using backend::ProtocolValue;
using backend::StreamingStatus;
using corvane::testing::FakeConnectivityService;
using corvane::testing::FakeTimerSource;
using corvane::testing::LocalStreamingServer;

namespace {

// Hands the client the same token on every request, so authentication needs no real key store.
class FixedKey final : public backend::AuthenticationKeyManager {
public:
    QCoro::Task<std::optional<QString>> get() override { co_return QStringLiteral("token"); }
};

// Builds one device-status text frame with the given address substituted for %1, as the server or
// the client's streaming side would receive it.
QByteArray statusFrame(const QString &ip) {
    return QStringLiteral(
               R"({"endpoint":"devices.deviceStatus","object":{"className":"devices.DeviceConnectionStatus",)"
               R"("data":{"ip":"%1","location":null,"dateTime":"2024-03-05T08:09:10Z"}}})")
        .arg(ip)
        .toUtf8();
}

// Turns C string literals into a QStringList so the recorded sequences can be compared with
// QCOMPARE.
QStringList texts(std::initializer_list<const char *> items) {
    QStringList out;
    for (const char *item : items)
        out << QString::fromUtf8(item);
    return out;
}

// The device-status stream as text: "-" for none, the IP address for a status, the type otherwise.
QString describe(const std::optional<ProtocolValue> &value) {
    if (!value)
        return QStringLiteral("-");
    if (const auto *status = value->get<backend::devices::DeviceConnectionStatus>())
        return status->ip();
    return value->typeName();
}

// Owns one provider and everything it depends on. Members are destroyed in reverse order, so the
// provider and the subscriptions go before the client provider, the internet manager and the
// server.
struct Rig {
    FakeTimerSource timers;
    LocalStreamingServer server;
    // Starts on wifi so the internet manager can report a connection before the provider exists.
    std::shared_ptr<FakeConnectivityService> platform =
        std::make_shared<FakeConnectivityService>(ConnectivityKind::wifi);
    std::shared_ptr<InternetConnectionManager> internet =
        std::make_shared<InternetConnectionManager>(platform);
    std::shared_ptr<ServerPodClientProvider> clientProvider =
        std::make_shared<ServerPodClientProvider>(server.baseUrl(), std::make_shared<FixedKey>(), timers);
    std::unique_ptr<ServerPodWebSocketProvider> provider;
    // Every connection status the provider emits, in order, starting with the value replayed at
    // subscription.
    QList<StreamingStatus> statuses;
    QStringList device;
    Subscription statusSubscription;
    Subscription deviceSubscription;

    Rig() {
        // QTRY_VERIFY spins the event loop until the manager reports internet, so the provider is
        // built with the network already up.
        QTRY_VERIFY(internet->hasInternet());
        provider = std::make_unique<ServerPodWebSocketProvider>(clientProvider, internet, timers);
        statusSubscription =
            provider->onConnectionStatusChanged().listen([this](const StreamingStatus &s) { statuses << s; });
    }

    // Listening to the device stream is what makes the provider connect, as
    // readingTheDeviceStreamTwiceOpensOneConnection shows; statuses alone open nothing.
    void follow() {
        deviceSubscription = provider->onDeviceConnectionStatusChanged().listen(
            [this](const std::optional<ProtocolValue> &v) { device << describe(v); });
    }

    backend::Client &client() { return clientProvider->client(); }

    // Disposes the provider first so it stops reacting, then closes the client's socket if it is
    // still open. Errors are only logged, because an exception leaving a destructor would end the
    // test run. processEvents lets queued close events run before the members are destroyed.
    ~Rig() {
        provider->dispose();
        try {
            if (client().streamingConnectionStatus() != StreamingStatus::disconnected)
                testing::await(client().closeStreamingConnection());
        } catch (const std::exception &error) {
            qWarning() << "closing after the test failed:" << error.what();
        }
        QCoreApplication::processEvents();
    }
};

} // namespace

class TestWebSocketProvider : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A new listener is handed the current value at once: disconnected for the status and none
    // ("-") for the device stream.
    void firstValuesAreDisconnectedAndNone() {
        Rig rig;
        QCOMPARE(rig.statuses, QList<StreamingStatus>{StreamingStatus::disconnected});
        rig.follow();
        QCOMPARE(rig.device, texts({"-"}));
        // Reading the status alone opens nothing.
        QCOMPARE(rig.statuses.first(), StreamingStatus::disconnected);
    }

    void readingTheDeviceStreamTwiceOpensOneConnection() {
        Rig rig;
        // The provider has no handler until someone listens to the device stream.
        QVERIFY(!rig.provider->hasHandler());
        rig.follow();
        QStringList second;
        auto again = rig.provider->onDeviceConnectionStatusChanged().listen(
            [&](const std::optional<ProtocolValue> &v) { second << describe(v); });
        QTRY_COMPARE(rig.statuses.last(), StreamingStatus::connected);
        QCOMPARE(rig.statuses,
                 (QList<StreamingStatus>{StreamingStatus::disconnected, StreamingStatus::connecting,
                                         StreamingStatus::connected}));
        // Both device listeners share this one socket.
        QCOMPARE(rig.server.connections().size(), 1);
        QVERIFY(rig.provider->isConnected());
    }

    void serverExceptionArrivesAsOne() {
        Rig rig;
        // The server sends this exception frame after the ping, so it reaches the device stream as
        // a value in its own right.
        rig.server.framesAfterPing.append(
            {R"({"endpoint":"devices.deviceStatus","object":{"className":"ServerException",)"
             R"("data":{"message":"m","errorType":0}}})"});
        rig.follow();
        // Three values: the none replayed at subscription, the none emitted when the connection is
        // set up, then the exception.
        QTRY_COMPARE(rig.device.size(), 3);
        QCOMPARE(rig.device, texts({"-", "-", "ServerException"}));
        std::optional<ProtocolValue> latest;
        // A listener added later is replayed the latest value, which must be the exception with
        // its message.
        auto subscription = rig.provider->onDeviceConnectionStatusChanged().listen(
            [&](const std::optional<ProtocolValue> &v) { latest = v; });
        QVERIFY(latest && latest->is<backend::ServerException>());
        QCOMPARE(latest->get<backend::ServerException>()->message(), QStringLiteral("m"));
    }

    // After a loss the stream starts over: none, then only what the new connection brings.
    void aNewConnectionStartsTheDeviceStreamAfresh() {
        Rig rig;
        rig.follow();
        QTRY_COMPARE(rig.statuses.last(), StreamingStatus::connected);
        rig.server.sendText(QString::fromUtf8(statusFrame(QStringLiteral("1.1.1.1"))));
        QTRY_COMPARE(rig.device.last(), QStringLiteral("1.1.1.1"));

        rig.server.dropAll();
        // After the drop the provider waits; it only tries again once the fake timer is advanced.
        QTRY_COMPARE(rig.statuses.last(), StreamingStatus::waitingToRetry);
        QVERIFY(!rig.provider->isConnected());
        // Advancing 5s ends the wait. connecting is already last when advance returns, which is
        // why a plain QCOMPARE suffices; the full list below expects five waitingToRetry entries
        // for this wait.
        rig.timers.advance(5s);
        QCOMPARE(rig.statuses.last(), StreamingStatus::connecting);
        QTRY_COMPARE(rig.statuses.last(), StreamingStatus::connected);

        // Seeded with a non-empty value, so the check below proves that the late listener was
        // handed none and not simply left untouched.
        std::optional<ProtocolValue> latest = ProtocolValue::of(0, QStringLiteral("int"));
        auto late = rig.provider->onDeviceConnectionStatusChanged().listen(
            [&](const std::optional<ProtocolValue> &v) { latest = v; });
        QVERIFY(!latest);

        rig.server.sendText(QString::fromUtf8(statusFrame(QStringLiteral("2.2.2.2"))));
        QTRY_COMPARE(rig.device.last(), QStringLiteral("2.2.2.2"));
        QCOMPARE(rig.device, texts({"-", "-", "1.1.1.1", "-", "2.2.2.2"}));
        QCOMPARE(rig.statuses,
                 (QList<StreamingStatus>{StreamingStatus::disconnected, StreamingStatus::connecting,
                                         StreamingStatus::connected, StreamingStatus::waitingToRetry,
                                         StreamingStatus::waitingToRetry, StreamingStatus::waitingToRetry,
                                         StreamingStatus::waitingToRetry, StreamingStatus::waitingToRetry,
                                         StreamingStatus::connecting, StreamingStatus::connected}));
    }

    // The combined record the General tab and the tray show: a reconnection must never present the
    // previous connection's address as this one's, not even for one record.
    void aReconnectionNeverShowsTheOldAddressAsConnected() {
        Rig rig;
        QStringList connectedAddresses;
        // Combines the device, status and connectivity streams into the record the UI reads.
        auto records = combineConnectionData(rig.provider->onDeviceConnectionStatusChanged(),
                                             rig.provider->onConnectionStatusChanged(),
                                             rig.internet->onConnectivityChanged())
                           .listen([&](const DeviceConnectionData &record) {
                               // Only connected records count; a record without connection data is
                               // written as "-".
                               if (record.serverConnectionStatus() == ServerConnectionStatus::connected)
                                   connectedAddresses
                                       << (record.connectionData() ? record.connectionData()->ip()
                                                                   : QStringLiteral("-"));
                           });
        QTRY_COMPARE(rig.statuses.last(), StreamingStatus::connected);
        rig.server.sendText(QString::fromUtf8(statusFrame(QStringLiteral("1.1.1.1"))));
        QTRY_COMPARE(connectedAddresses.last(), QStringLiteral("1.1.1.1"));

        rig.server.dropAll();
        QTRY_COMPARE(rig.statuses.last(), StreamingStatus::waitingToRetry);
        // Marks where the records of the reconnection begin.
        const qsizetype beforeReconnection = connectedAddresses.size();
        rig.timers.advance(5s);
        QTRY_COMPARE(rig.statuses.last(), StreamingStatus::connected);
        rig.server.sendText(QString::fromUtf8(statusFrame(QStringLiteral("2.2.2.2"))));
        QTRY_COMPARE(connectedAddresses.last(), QStringLiteral("2.2.2.2"));
        QCOMPARE(connectedAddresses.mid(beforeReconnection), texts({"-", "2.2.2.2"}));
    }

    // What an old connection left waiting in the endpoint is dropped at the loss, never shown later.
    void resetDropsWhatTheOldConnectionLeft() {
        FakeTimerSource timers;
        // No connection is opened here; frames are pushed into the client's streaming side
        // directly.
        backend::Client client(QStringLiteral("http://127.0.0.1:9/"), std::make_shared<FixedKey>(), timers);
        backend::EndpointBase &endpoint = client.modules().device.deviceStatus;
        WebSocketEndpoint following(endpoint);
        QStringList seen;
        auto subscription =
            following.onChanged().listen([&](const std::optional<ProtocolValue> &v) { seen << describe(v); });

        // Arrives before any set-up, so it waits in the endpoint.
        client.streaming().receiveTextFrame(QString::fromUtf8(statusFrame(QStringLiteral("1.1.1.1"))));
        following.reset();
        following.setUpListener();
        client.streaming().receiveTextFrame(QString::fromUtf8(statusFrame(QStringLiteral("2.2.2.2"))));
        QCOMPARE(seen, texts({"-", "-", "2.2.2.2"}));

        // A message of the new connection that comes before the set-up waits for it.
        following.reset();
        // Arrives between the reset and the set-up; it is held and delivered by setUpListener.
        client.streaming().receiveTextFrame(QString::fromUtf8(statusFrame(QStringLiteral("3.3.3.3"))));
        following.setUpListener();
        QCOMPARE(seen, texts({"-", "-", "2.2.2.2", "-", "3.3.3.3"}));
    }

    void anEndpointNotAskedForIsNotSetUp() {
        FakeTimerSource timers;
        backend::Client client(QStringLiteral("http://127.0.0.1:9/"), std::make_shared<FixedKey>(), timers);
        WebSocketEndpoint following(client.modules().device.deviceStatus);
        client.streaming().receiveTextFrame(QString::fromUtf8(statusFrame(QStringLiteral("1.1.1.1"))));
        // following has no listener, so the set-up attaches nothing and the frame stays pending in
        // the endpoint.
        following.setUpListener();
        QVERIFY(!client.modules().device.deviceStatus.messages().hasListener());
        QCOMPARE(client.modules().device.deviceStatus.messages().pendingCount(), std::size_t(1));
    }

    void lostConnectivityClosesAndWaitsForTheNetwork() {
        Rig rig;
        rig.follow();
        QTRY_COMPARE(rig.statuses.last(), StreamingStatus::connected);
        rig.timers.advance(1s);
        // With connectivity gone, the provider closes its socket (openCount drops to 0) and waits.
        rig.platform->set(ConnectivityKind::none);
        QTRY_COMPARE(rig.statuses.last(), StreamingStatus::waitingToRetry);
        QTRY_COMPARE(rig.server.openCount(), 0);

        // Ten seconds of fake time bring no new attempt while the network is down. connections()
        // counts every socket ever accepted, so it stays at 1.
        rig.timers.advance(10s);
        QCoreApplication::processEvents();
        QCOMPARE(rig.statuses.last(), StreamingStatus::waitingToRetry);
        QCOMPARE(rig.server.connections().size(), 1);

        // Restoring the network plus one second of fake time leads to a second socket.
        rig.platform->set(ConnectivityKind::ethernet);
        rig.timers.advance(1s);
        QTRY_COMPARE(rig.statuses.last(), StreamingStatus::connected);
        QCOMPARE(rig.server.connections().size(), 2);
    }

    void afterDisconnectingNoStatusChangeReachesTheProvider() {
        Rig rig;
        rig.follow();
        QTRY_COMPARE(rig.statuses.last(), StreamingStatus::connected);
        // After this the provider must hold no handler on the client.
        testing::await(rig.provider->disconnectWebSocket());
        QVERIFY(!rig.provider->hasHandler());
        QTRY_COMPARE(rig.client().streamingConnectionStatus(), StreamingStatus::disconnected);
        const auto before = rig.statuses;

        // The client is opened and dropped without the provider. The provider must record no
        // status and must not reconnect, so the server sees only its first socket and this one.
        testing::await(rig.client().openStreamingConnection());
        QTRY_COMPARE(rig.client().streamingConnectionStatus(), StreamingStatus::connected);
        rig.server.dropAll();
        QTRY_COMPARE(rig.client().streamingConnectionStatus(), StreamingStatus::disconnected);
        rig.timers.advance(10s);
        QCOMPARE(rig.statuses, before);
        QCOMPARE(rig.server.connections().size(), 2);
    }

    void disposeClosesTheStreams() {
        Rig rig;
        rig.follow();
        QTRY_COMPARE(rig.statuses.last(), StreamingStatus::connected);
        int ended = 0;
        // Only done callbacks are given; dispose must complete both streams, so ended reaches 2.
        auto a = rig.provider->onConnectionStatusChanged().listen({}, {}, [&] { ++ended; });
        auto b = rig.provider->onDeviceConnectionStatusChanged().listen({}, {}, [&] { ++ended; });
        rig.provider->dispose();
        QCOMPARE(ended, 2);
        QTRY_COMPARE(rig.server.openCount(), 0);
        QCOMPARE(rig.client().streamingConnectionStatus(), StreamingStatus::disconnected);
    }
};

// Runs the slots under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestWebSocketProvider)
#include "tst_web_socket_provider.moc"
