/*
 * Tests how the connection record is derived and combined. It checks the status checks, location
 * and value equality of DeviceConnectionData, and the mapper from the device-status entity. It
 * checks the combiner, which stays silent until each of three streams has given a value and then
 * emits one record per value. It checks ConnectionRepositoryImpl, which reads its sources anew for
 * each observer in a fixed order and reads the loss cause whenever a record is built. Sources
 * feeds the combiner from plain controllers so each test decides when an input arrives, and
 * Collected keeps every record until its subscription ends.
 */
#include "connection_fixtures.h"
#include "core/utils/every_is_null.h"
#include "data/connection/combine_connection_data.h"
#include "data/connection/connection_data_mapper.h"
#include "data/connection/connection_repository_impl.h"
#include "domain/connection/observe_connection_data_use_case.h"

#include <QList>
#include <QStringList>
#include <QTest>
#include <vector>

using namespace corvane;
using namespace corvane::testing;
using backend::ProtocolValue;
using backend::StreamingLossCause;
using backend::StreamingStatus;
using DeviceStatus = std::optional<ProtocolValue>;

// Lets QTest data columns hold both loss-cause enumerations.
Q_DECLARE_METATYPE(corvane::backend::StreamingLossCause)
Q_DECLARE_METATYPE(corvane::ConnectionLossCause)

namespace {

// The three inputs as plain broadcast streams, so that each test decides when a source has a value.
struct Sources {
    // std::nullopt sent here is a real value: an empty device status still counts as having
    // arrived.
    StreamController<DeviceStatus> deviceStatus;
    StreamController<StreamingStatus> streamingStatus;
    StreamController<ConnectivityKind> connectivity;

    // Each call builds a new combined stream over the same three controllers.
    Stream<DeviceConnectionData> combined() const {
        return combineConnectionData(deviceStatus.stream(), streamingStatus.stream(), connectivity.stream());
    }
};

// Holds every emitted record in arrival order. The listener captures this, so records land here
// for as long as the subscription lives.
struct Collected {
    std::vector<DeviceConnectionData> records;
    Subscription subscription;

    explicit Collected(const Stream<DeviceConnectionData> &stream)
        : subscription(stream.listen([this](const DeviceConnectionData &data) { records.push_back(data); })) {
    }
};

} // namespace

class TestConnectionData : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The rows follow these rules. noInternet is true exactly when connectivity is none. trying is
    // true while connecting, and while waiting to retry only with a network. loading is true when
    // connected with neither data nor a server exception, even with no network.
    void statusChecks_data() {
        QTest::addColumn<ConnectivityKind>("connectivity");
        QTest::addColumn<ServerConnectionStatus>("status");
        QTest::addColumn<bool>("hasData");
        QTest::addColumn<bool>("serverException");
        QTest::addColumn<bool>("noInternet");
        QTest::addColumn<bool>("trying");
        QTest::addColumn<bool>("loading");
        using C = ConnectivityKind;
        using S = ServerConnectionStatus;
        QTest::newRow("no network yet, disconnected")
            << C::none << S::disconnected << false << false << true << false << false;
        QTest::newRow("wifi, waiting to retry")
            << C::wifi << S::waitingToRetry << false << false << false << true << false;
        QTest::newRow("no network, waiting to retry")
            << C::none << S::waitingToRetry << false << false << true << false << false;
        QTest::newRow("no network, connecting")
            << C::none << S::connecting << false << false << true << true << false;
        QTest::newRow("ethernet, connecting")
            << C::ethernet << S::connecting << false << false << false << true << false;
        QTest::newRow("connected without data")
            << C::other << S::connected << false << false << false << false << true;
        QTest::newRow("connected with data")
            << C::wifi << S::connected << true << false << false << false << false;
        QTest::newRow("no network but connected without data")
            << C::none << S::connected << false << false << true << false << true;
        QTest::newRow("connected, the backend answered with its error")
            << C::wifi << S::connected << false << true << false << false << false;
        QTest::newRow("mobile, disconnected")
            << C::mobile << S::disconnected << false << false << false << false << false;
    }
    void statusChecks() {
        QFETCH(ConnectivityKind, connectivity);
        QFETCH(ServerConnectionStatus, status);
        QFETCH(bool, hasData);
        QFETCH(bool, serverException);
        // hasData chooses between the fixture payload and none; serverException goes in as the
        // fourth argument.
        const auto data =
            dataOf(connectivity, status, hasData ? std::optional(someConnectionData()) : std::nullopt,
                   serverException);
        QTEST(data.hasNoInternetConnection(), "noInternet");
        QTEST(data.isTryingToConnectToServer(), "trying");
        QTEST(data.isLoadingData(), "loading");
    }

    // An empty list counts as all null. An optional holding 0 is not null, because presence
    // decides and not the value.
    void everyNull() {
        QVERIFY(EveryIsNull::everyNull(QList<std::optional<QString>>{}));
        QVERIFY(EveryIsNull::everyNull({std::optional<QString>(), std::optional<QString>()}));
        QVERIFY(!EveryIsNull::everyNull({std::optional<QString>(), std::optional(QStringLiteral("x"))}));
        QVERIFY(!EveryIsNull::everyNull({std::optional(0)}));
        // Any sequence of nullable things, pointers included.
        const int value = 1;
        // Plain pointers work too: nullptr counts as null and any address as present.
        QVERIFY(EveryIsNull::everyNull(std::vector<const int *>{nullptr, nullptr}));
        QVERIFY(!EveryIsNull::everyNull(std::vector<const int *>{nullptr, &value}));
    }

    // Only city and country make a location defined; a country code alone leaves it undefined.
    void locationIsUndefined_data() {
        QTest::addColumn<std::optional<QString>>("city");
        QTest::addColumn<std::optional<QString>>("country");
        QTest::addColumn<std::optional<QString>>("code");
        QTest::addColumn<bool>("undefined");
        const std::optional<QString> none;
        QTest::newRow("nothing known") << none << none << none << true;
        QTest::newRow("only a country code") << none << none << std::optional(QStringLiteral("de")) << true;
        QTest::newRow("only a city") << std::optional(QStringLiteral("Split")) << none << none << false;
        QTest::newRow("only a country") << none << std::optional(QStringLiteral("Croatia")) << none << false;
    }
    void locationIsUndefined() {
        QFETCH(std::optional<QString>, city);
        QFETCH(std::optional<QString>, country);
        QFETCH(std::optional<QString>, code);
        // Fields left out of the designated initializer cannot change the result, because every
        // column is set.
        QTEST(Location({.city = city, .country = country, .countryCode = code}).isUndefined(), "undefined");
    }

    // Equality and qHash cover the fields, and case counts: "hr" and "HR" must differ in both.
    void recordsCompareByValue() {
        const Location a({.city = QStringLiteral("Split"),
                          .country = QStringLiteral("Croatia"),
                          .countryCode = QStringLiteral("hr")});
        const Location same({.city = QStringLiteral("Split"),
                             .country = QStringLiteral("Croatia"),
                             .countryCode = QStringLiteral("hr")});
        // a still equals same afterwards, so copyWith leaves the original untouched and returns a
        // changed copy.
        const Location otherCode =
            a.copyWith([](Location::Fields &f) { f.countryCode = QStringLiteral("HR"); });
        QCOMPARE(a, same);
        QCOMPARE(qHash(a), qHash(same));
        QVERIFY(a != otherCode);
        QVERIFY(qHash(a) != qHash(otherCode));

        // Connectivity, presence of data and the server-exception flag each take part in record
        // equality.
        const auto connected =
            dataOf(ConnectivityKind::wifi, ServerConnectionStatus::connected, someConnectionData());
        QCOMPARE(connected,
                 dataOf(ConnectivityKind::wifi, ServerConnectionStatus::connected, someConnectionData()));
        QVERIFY(connected !=
                dataOf(ConnectivityKind::ethernet, ServerConnectionStatus::connected, someConnectionData()));
        QVERIFY(connected != dataOf(ConnectivityKind::wifi, ServerConnectionStatus::connected));
        QVERIFY(connected != dataOf(ConnectivityKind::wifi, ServerConnectionStatus::connected,
                                    someConnectionData(), true));
    }

    // Each place part is copied as given; the code stays "SI" with no change of case.
    void mapperWithLocation() {
        const auto data = ConnectionDataMapper::fromEntity(deviceStatus(
            QStringLiteral("198.51.100.4"),
            place(QStringLiteral("Ljubljana"), QStringLiteral("Slovenia"), QStringLiteral("SI"))));
        QCOMPARE(data.ip(), QStringLiteral("198.51.100.4"));
        QCOMPARE(data.location().city(), std::optional(QStringLiteral("Ljubljana")));
        QCOMPARE(data.location().country(), std::optional(QStringLiteral("Slovenia")));
        QCOMPARE(data.location().countryCode(), std::optional(QStringLiteral("SI")));
    }

    // Without a place the mapper yields a default Location, which is undefined and has no country
    // code.
    void mapperWithoutLocation() {
        const auto data = ConnectionDataMapper::fromEntity(deviceStatus(QStringLiteral("198.51.100.4")));
        QCOMPARE(data.ip(), QStringLiteral("198.51.100.4"));
        QCOMPARE(data.location(), Location());
        QVERIFY(!data.location().countryCode());
        QVERIFY(data.location().isUndefined());
    }

    // No record appears until all three sources have a value. Here the device status completes the
    // set, even as nullopt, and that triggers the first record.
    void firstOutputOnceEverySourceGaveAValue() {
        Sources sources;
        Collected out(sources.combined());
        sources.connectivity.add(ConnectivityKind::wifi);
        sources.streamingStatus.add(StreamingStatus::connecting);
        QVERIFY(out.records.empty());
        sources.deviceStatus.add(std::nullopt);
        QCOMPARE(out.records.size(), 1u);
        QCOMPARE(out.records.back(), dataOf(ConnectivityKind::wifi, ServerConnectionStatus::connecting));
        // From then on every value of any source gives one record, from the latest of each.
        sources.connectivity.add(ConnectivityKind::ethernet);
        sources.streamingStatus.add(StreamingStatus::connected);
        // Two more values give two more records, 1 + 2 = 3, and the last one is built from
        // ethernet and connected.
        QCOMPARE(out.records.size(), 3u);
        QCOMPARE(out.records.back(), dataOf(ConnectivityKind::ethernet, ServerConnectionStatus::connected));
    }

    // Every streaming status has a server status of the same name.
    void streamingStatusMapsOneForOne_data() {
        QTest::addColumn<StreamingStatus>("streaming");
        QTest::addColumn<ServerConnectionStatus>("expected");
        QTest::newRow("connected") << StreamingStatus::connected << ServerConnectionStatus::connected;
        QTest::newRow("connecting") << StreamingStatus::connecting << ServerConnectionStatus::connecting;
        QTest::newRow("disconnected")
            << StreamingStatus::disconnected << ServerConnectionStatus::disconnected;
        QTest::newRow("waitingToRetry")
            << StreamingStatus::waitingToRetry << ServerConnectionStatus::waitingToRetry;
    }
    void streamingStatusMapsOneForOne() {
        QFETCH(StreamingStatus, streaming);
        // A device status of nullopt and wifi keep the other inputs fixed, so only the streaming
        // value varies.
        QTEST(
            deviceConnectionDataOf(std::nullopt, streaming, ConnectivityKind::wifi).serverConnectionStatus(),
            "expected");
    }

    // Every streaming loss cause has a connection loss cause of the same name.
    void lossCauseMapsOneForOne_data() {
        QTest::addColumn<StreamingLossCause>("streaming");
        QTest::addColumn<ConnectionLossCause>("expected");
        QTest::newRow("none") << StreamingLossCause::none << ConnectionLossCause::none;
        QTest::newRow("networkLost") << StreamingLossCause::networkLost << ConnectionLossCause::networkLost;
        QTest::newRow("refused") << StreamingLossCause::refused << ConnectionLossCause::refused;
        QTest::newRow("timedOut") << StreamingLossCause::timedOut << ConnectionLossCause::timedOut;
        QTest::newRow("hostNotFound")
            << StreamingLossCause::hostNotFound << ConnectionLossCause::hostNotFound;
        QTest::newRow("unreachable") << StreamingLossCause::unreachable << ConnectionLossCause::unreachable;
        QTest::newRow("closedByServer")
            << StreamingLossCause::closedByServer << ConnectionLossCause::closedByServer;
        QTest::newRow("unreadableMessage")
            << StreamingLossCause::unreadableMessage << ConnectionLossCause::unreadableMessage;
        QTest::newRow("upgradeRefused")
            << StreamingLossCause::upgradeRefused << ConnectionLossCause::upgradeRefused;
        QTest::newRow("authenticationRefused")
            << StreamingLossCause::authenticationRefused << ConnectionLossCause::authenticationRefused;
        QTest::newRow("noPingAnswer")
            << StreamingLossCause::noPingAnswer << ConnectionLossCause::noPingAnswer;
        QTest::newRow("proxyAuthenticationRequired") << StreamingLossCause::proxyAuthenticationRequired
                                                     << ConnectionLossCause::proxyAuthenticationRequired;
        QTest::newRow("proxyFailed") << StreamingLossCause::proxyFailed << ConnectionLossCause::proxyFailed;
    }
    void lossCauseMapsOneForOne() {
        QFETCH(StreamingLossCause, streaming);
        // The cause is read in the waitingToRetry state, where a loss is meaningful.
        QTEST(deviceConnectionDataOf(std::nullopt, StreamingStatus::waitingToRetry, ConnectivityKind::wifi,
                                     streaming)
                  .lossCause(),
              "expected");
    }

    // The cause is read as each record is built: it adds no record of its own, and a record built after
    // the loss carries it.
    void lossCauseIsReadWithEachRecord() {
        Sources sources;
        StreamingLossCause cause = StreamingLossCause::none;
        int reads = 0;
        // The repository is built from reader functions. lossCause is one of them, and it is
        // called and counted rather than subscribed to.
        ConnectionSources readers{
            .deviceStatus = [&] { return sources.deviceStatus.stream(); },
            .streamingStatus = [&] { return sources.streamingStatus.stream(); },
            .connectivity = [&] { return sources.connectivity.stream(); },
            .lossCause =
                [&] {
                    ++reads;
                    return cause;
                },
        };
        ConnectionRepositoryImpl repository(std::move(readers));
        Collected out(repository.observeConnectionData());
        sources.deviceStatus.add(std::nullopt);
        sources.connectivity.add(ConnectivityKind::wifi);
        sources.streamingStatus.add(StreamingStatus::connected);
        // The first record comes when the third source arrives, and it reads the cause once: none.
        QCOMPARE(out.records.size(), 1u);
        QCOMPARE(out.records.back().lossCause(), ConnectionLossCause::none);

        // Changing the variable alone emits nothing, because the cause is not a stream.
        cause = StreamingLossCause::refused;
        QCOMPARE(out.records.size(), 1u);
        // The next streaming value builds record two, which reads refused and derives
        // OfflineReason::serverRefused from it.
        sources.streamingStatus.add(StreamingStatus::waitingToRetry);
        QCOMPARE(out.records.size(), 2u);
        QCOMPARE(out.records.back().lossCause(), ConnectionLossCause::refused);
        QCOMPARE(out.records.back().offlineReason(), OfflineReason::serverRefused);
        // Two records give two reads. The two values before the set was complete built no record
        // and read nothing.
        QCOMPARE(reads, 2);
    }

    // The address is shown only while connected; an error message never shows one.
    void connectionDataOnlyWhileConnected_data() {
        QTest::addColumn<StreamingStatus>("streaming");
        // 0 leaves the device status empty, 1 sends a device-status message with a place, and 2
        // sends a server-exception message.
        QTest::addColumn<int>("message"); // 0 none, 1 device status, 2 server exception
        QTest::addColumn<bool>("hasData");
        QTest::addColumn<bool>("isServerException");
        // Only the connected row with a device status shows data. A server exception shows none,
        // even while connected.
        QTest::newRow("connected, device status") << StreamingStatus::connected << 1 << true << false;
        QTest::newRow("connected, no message yet") << StreamingStatus::connected << 0 << false << false;
        QTest::newRow("connected, server exception") << StreamingStatus::connected << 2 << false << true;
        QTest::newRow("connecting, device status") << StreamingStatus::connecting << 1 << false << false;
        QTest::newRow("waiting to retry, device status")
            << StreamingStatus::waitingToRetry << 1 << false << false;
        QTest::newRow("disconnected, device status") << StreamingStatus::disconnected << 1 << false << false;
        QTest::newRow("disconnected, server exception")
            << StreamingStatus::disconnected << 2 << false << true;
    }
    void connectionDataOnlyWhileConnected() {
        QFETCH(StreamingStatus, streaming);
        QFETCH(int, message);
        QFETCH(bool, hasData);
        // latest stays nullopt when message is 0.
        DeviceStatus latest;
        if (message == 1)
            latest = deviceStatusMessage(
                QStringLiteral("192.0.2.9"),
                place(QStringLiteral("Graz"), QStringLiteral("Austria"), QStringLiteral("at")));
        else if (message == 2)
            latest = serverExceptionMessage();

        Sources sources;
        Collected out(sources.combined());
        // Connectivity arrives last and completes the set, so exactly one record is built.
        sources.deviceStatus.add(latest);
        sources.streamingStatus.add(streaming);
        sources.connectivity.add(ConnectivityKind::wifi);
        QCOMPARE(out.records.size(), 1u);
        const auto &data = out.records.back();
        QCOMPARE(data.connectionData().has_value(), hasData);
        QTEST(data.isServerException(), "isServerException");
        if (hasData) {
            // The shown data equals the mapper's output for the held entity; the country code
            // stays lower-case, as sent.
            QCOMPARE(data.connectionData(), ConnectionDataMapper::fromEntity(
                                                *latest->get<backend::devices::DeviceConnectionStatus>()));
            QCOMPARE(data.connectionData()->location().countryCode(), std::optional(QStringLiteral("at")));
        }
    }

    // A dropped connection hides the address it still holds, and shows it again once reconnected.
    void heldMessageHiddenWhileDown() {
        // Records follow the streaming values. Connected shows the address, waitingToRetry hides
        // it while trying, and connected again shows it from the same held message. That makes 3
        // records in all.
        Sources sources;
        Collected out(sources.combined());
        sources.deviceStatus.add(deviceStatusMessage(QStringLiteral("192.0.2.9")));
        sources.streamingStatus.add(StreamingStatus::connected);
        sources.connectivity.add(ConnectivityKind::wifi);
        QVERIFY(out.records.back().connectionData());
        sources.streamingStatus.add(StreamingStatus::waitingToRetry);
        QVERIFY(!out.records.back().connectionData());
        QVERIFY(out.records.back().isTryingToConnectToServer());
        sources.streamingStatus.add(StreamingStatus::connected);
        QCOMPARE(out.records.back().connectionData()->ip(), QStringLiteral("192.0.2.9"));
        QCOMPARE(out.records.size(), 3u);
    }

    // Repeated values are not suppressed, and equal inputs give equal records.
    void equalInputsGiveEqualRecords() {
        // Of the five values, the device status completes the set (record 1), the second message
        // makes record 2 and the repeated wifi makes record 3. None is dropped, although all three
        // records are equal.
        Sources sources;
        Collected out(sources.combined());
        sources.streamingStatus.add(StreamingStatus::connected);
        sources.connectivity.add(ConnectivityKind::wifi);
        sources.deviceStatus.add(deviceStatusMessage(
            QStringLiteral("192.0.2.9"),
            place(QStringLiteral("Graz"), QStringLiteral("Austria"), QStringLiteral("at"))));
        // A new message object with the same content.
        sources.deviceStatus.add(deviceStatusMessage(
            QStringLiteral("192.0.2.9"),
            place(QStringLiteral("Graz"), QStringLiteral("Austria"), QStringLiteral("at"))));
        sources.connectivity.add(ConnectivityKind::wifi);
        QCOMPARE(out.records.size(), 3u);
        QCOMPARE(out.records[0], out.records[1]);
        QCOMPARE(out.records[1], out.records[2]);
        QCOMPARE(qHash(out.records[0]), qHash(out.records[2]));
    }

    void latestValueSourcesGiveTheFirstRecordAtOnce() {
        // Each controller hands its current value to a new listener. The set is therefore complete
        // the moment the combiner subscribes, and one record is out before any add.
        LatestValueController<DeviceStatus> deviceStatus(DeviceStatus{});
        LatestValueController<StreamingStatus> streamingStatus(StreamingStatus::disconnected);
        LatestValueController<ConnectivityKind> connectivity(ConnectivityKind::none);
        Collected out(
            combineConnectionData(deviceStatus.stream(), streamingStatus.stream(), connectivity.stream()));
        QCOMPARE(out.records.size(), 1u);
        QCOMPARE(out.records.back(), dataOf(ConnectivityKind::none, ServerConnectionStatus::disconnected));
        // No network here, from connectivity none.
        QVERIFY(out.records.back().hasNoInternetConnection());
    }

    void cancellingCancelsTheInnerSubscriptions() {
        Sources sources;
        // Held on the heap so the test controls when the subscription is cancelled.
        auto out = std::make_unique<Collected>(sources.combined());
        // Subscribing to the combined stream subscribes to each of the three sources.
        QVERIFY(sources.deviceStatus.hasListener());
        QVERIFY(sources.streamingStatus.hasListener());
        QVERIFY(sources.connectivity.hasListener());
        sources.deviceStatus.add(std::nullopt);
        sources.streamingStatus.add(StreamingStatus::connected);
        sources.connectivity.add(ConnectivityKind::wifi);
        QCOMPARE(out->records.size(), 1u);
        // Cancelling the outer subscription must drop all three inner listeners. After that, new
        // values produce nothing.
        out->subscription.cancel();
        QVERIFY(!sources.deviceStatus.hasListener());
        QVERIFY(!sources.streamingStatus.hasListener());
        QVERIFY(!sources.connectivity.hasListener());
        sources.connectivity.add(ConnectivityKind::none);
        QCOMPARE(out->records.size(), 1u);
    }

    // Every observer gets its own combined stream; the device status is read first, since that read
    // is what attaches the streaming provider to the server.
    void repositoryReadsTheSourcesPerObserverInOrder() {
        Sources sources;
        // Each reader appends its name, so the test sees both the order and the number of reads.
        QStringList reads;
        ConnectionSources readers{
            .deviceStatus =
                [&] {
                    reads << QStringLiteral("deviceStatus");
                    return sources.deviceStatus.stream();
                },
            .streamingStatus =
                [&] {
                    reads << QStringLiteral("streamingStatus");
                    return sources.streamingStatus.stream();
                },
            .connectivity =
                [&] {
                    reads << QStringLiteral("connectivity");
                    return sources.connectivity.stream();
                },
        };
        // Held as shared_ptr because the use case is built from a shared repository.
        auto repository = std::make_shared<ConnectionRepositoryImpl>(std::move(readers));
        ObserveConnectionDataUseCase useCase(repository);
        Collected first(useCase.execute());
        QCOMPARE(reads, (QStringList{QStringLiteral("deviceStatus"), QStringLiteral("streamingStatus"),
                                     QStringLiteral("connectivity")}));
        // Each execute() reads all three sources again: 3 reads per observer, 6 for two.
        Collected second(useCase.execute());
        QCOMPARE(reads.size(), 6);

        sources.deviceStatus.add(deviceStatusMessage(QStringLiteral("192.0.2.1")));
        sources.streamingStatus.add(StreamingStatus::connected);
        sources.connectivity.add(ConnectivityKind::ethernet);
        // Each observer has its own combiner over the same broadcast controllers, so one set of
        // values gives each of them exactly one record.
        QCOMPARE(first.records.size(), 1u);
        QCOMPARE(second.records.size(), 1u);
        QCOMPARE(first.records.back().connectionData()->ip(), QStringLiteral("192.0.2.1"));
        QCOMPARE(first.records.back().connectivity(), ConnectivityKind::ethernet);
    }

    // The sources taken from the streaming provider and the connectivity watch, by their contract.
    void sourcesOfProviders() {
        // Local types offering the member functions that ConnectionSources::of is given here.
        struct Sockets {
            LatestValueController<DeviceStatus> status{DeviceStatus{}};
            LatestValueController<StreamingStatus> streaming{StreamingStatus::connecting};
            // Counts how often the device-status stream is asked for.
            int deviceStatusReads = 0;
            Stream<DeviceStatus> onDeviceConnectionStatusChanged() {
                ++deviceStatusReads;
                return status.stream();
            }
            Stream<StreamingStatus> onConnectionStatusChanged() const { return streaming.stream(); }
        };
        struct Internet {
            LatestValueController<ConnectivityKind> kind{ConnectivityKind::wifi};
            Stream<ConnectivityKind> onConnectivityChanged() const { return kind.stream(); }
        };
        auto sockets = std::make_shared<Sockets>();
        ConnectionRepositoryImpl repository(ConnectionSources::of(sockets, std::make_shared<Internet>()));
        Collected out(repository.observeConnectionData());
        // One observer causes one device-status read.
        QCOMPARE(sockets->deviceStatusReads, 1);
        QCOMPARE(out.records.size(), 1u);
        // Both controllers here replay their value at once, so the first record shows wifi and
        // connecting with no device status.
        QCOMPARE(out.records.back(), dataOf(ConnectivityKind::wifi, ServerConnectionStatus::connecting));
    }
};

QTEST_GUILESS_MAIN(TestConnectionData)
#include "tst_connection_data.moc"
