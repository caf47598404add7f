/*
 * Tests InternetConnectionManager against a fake connectivity service whose kind the test can set
 * and which counts how often it was asked. Subscribing to onConnectivityChanged delivers the
 * current kind at once and later changes after that. The current kind is none until the platform's
 * asynchronous answer arrives, and hasInternet follows it.
 */
#include "core/managers/internet_connection_manager.h"
#include "fake_connectivity_service.h"
#include "test_message_log.h"

#include <QTest>

using namespace corvane;
using corvane::testing::FakeConnectivityService;

class TestInternetConnectionManager : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Until the platform's answer has come, the computer counts as offline.
    void startsAtNoneUntilThePlatformAnswers() {
        auto platform = std::make_shared<FakeConnectivityService>(ConnectivityKind::wifi);
        InternetConnectionManager manager(platform);
        QList<ConnectivityKind> seen;
        auto subscription =
            manager.onConnectivityChanged().listen([&](const ConnectivityKind &k) { seen << k; });
        // The listener receives none synchronously on subscribing, before the platform has
        // answered.
        QCOMPARE(seen, QList<ConnectivityKind>{ConnectivityKind::none});
        QVERIFY(!manager.hasInternet());

        // QTRY_COMPARE spins the event loop until the wifi answer arrives; the platform was asked
        // just once.
        QTRY_COMPARE(seen, (QList<ConnectivityKind>{ConnectivityKind::none, ConnectivityKind::wifi}));
        QVERIFY(manager.hasInternet());
        QCOMPARE(platform->timesAsked(), 1);
    }

    void aLossReachesEveryListener() {
        auto platform = std::make_shared<FakeConnectivityService>(ConnectivityKind::wifi);
        InternetConnectionManager manager(platform);
        QTRY_VERIFY(manager.hasInternet());
        QList<ConnectivityKind> first;
        QList<ConnectivityKind> second;
        auto a = manager.onConnectivityChanged().listen([&](const ConnectivityKind &k) { first << k; });
        auto b = manager.onConnectivityChanged().listen([&](const ConnectivityKind &k) { second << k; });

        // No waiting follows the change, so setting the fake delivers none to both listeners
        // synchronously, each after its initial wifi.
        platform->set(ConnectivityKind::none);
        const QList<ConnectivityKind> expected{ConnectivityKind::wifi, ConnectivityKind::none};
        QCOMPARE(first, expected);
        QCOMPARE(second, expected);
        QVERIFY(!manager.hasInternet());
    }

    void aLateListenerGetsOnlyTheLatestKind() {
        auto platform = std::make_shared<FakeConnectivityService>(ConnectivityKind::none);
        InternetConnectionManager manager(platform);
        // Waits for the initial query so the changes below come after it.
        QTRY_COMPARE(platform->timesAsked(), 1);
        platform->set(ConnectivityKind::ethernet);
        platform->set(ConnectivityKind::mobile);
        platform->set(ConnectivityKind::vpn);
        QList<ConnectivityKind> seen;
        auto subscription =
            manager.onConnectivityChanged().listen([&](const ConnectivityKind &k) { seen << k; });
        // Intermediate kinds are not replayed: a listener added after three changes gets only vpn,
        // which counts as internet.
        QCOMPARE(seen, QList<ConnectivityKind>{ConnectivityKind::vpn});
        QVERIFY(manager.hasInternet());
    }

    void withoutAServiceStaysOfflineAndSaysWhy() {
        corvane::testing::TestMessageLog log;
        // A null service is accepted; after queued events run, the manager stays offline and logs
        // the reason.
        InternetConnectionManager manager(nullptr);
        QCoreApplication::processEvents();
        QVERIFY(!manager.hasInternet());
        QVERIFY(log.messages().contains(
            QStringLiteral("No connectivity service: the network is taken as absent")));
    }
};

QTEST_GUILESS_MAIN(TestInternetConnectionManager)
#include "tst_internet_connection_manager.moc"
