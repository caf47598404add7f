/*
 * Checks how the network information service turns Qt's reachability and transport medium into a
 * ConnectivityKind, using a data table run through the static kindFor. It also checks that the
 * service waits until current() is called before it loads the Qt network information backend.
 */
#include "host/platform/network_information_connectivity_service.h"

#include <QTest>

using namespace corvane;
using Reachability = QNetworkInformation::Reachability;
using Medium = QNetworkInformation::TransportMedium;

class TestConnectivityKind : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row pairs a reachability and a medium with the kind that kindFor must return.
    // Disconnected gives none whatever the medium. Online, Site, Local and Unknown reachability
    // all fall through to the medium.
    void kindFromReachabilityAndMedium_data() {
        QTest::addColumn<Reachability>("reachability");
        QTest::addColumn<Medium>("medium");
        QTest::addColumn<ConnectivityKind>("expected");
        QTest::newRow("disconnected wins over the medium")
            << Reachability::Disconnected << Medium::WiFi << ConnectivityKind::none;
        QTest::newRow("disconnected, unknown medium")
            << Reachability::Disconnected << Medium::Unknown << ConnectivityKind::none;
        QTest::newRow("online ethernet")
            << Reachability::Online << Medium::Ethernet << ConnectivityKind::ethernet;
        QTest::newRow("online wifi") << Reachability::Online << Medium::WiFi << ConnectivityKind::wifi;
        // Cellular is reported as mobile, not under a name of its own.
        QTest::newRow("cellular is mobile")
            << Reachability::Online << Medium::Cellular << ConnectivityKind::mobile;
        // Site reachability is not treated as offline, so the medium still decides the kind.
        QTest::newRow("bluetooth") << Reachability::Site << Medium::Bluetooth << ConnectivityKind::bluetooth;
        QTest::newRow("unknown medium is other")
            << Reachability::Online << Medium::Unknown << ConnectivityKind::other;
        // A backend that cannot tell reachability still has a network to report.
        QTest::newRow("unknown reachability")
            << Reachability::Unknown << Medium::Ethernet << ConnectivityKind::ethernet;
        // A network that only reaches the local segment still reports its medium and does not
        // count as none.
        QTest::newRow("local only") << Reachability::Local << Medium::WiFi << ConnectivityKind::wifi;
    }

    void kindFromReachabilityAndMedium() {
        QFETCH(Reachability, reachability);
        QFETCH(Medium, medium);
        QFETCH(ConnectivityKind, expected);
        QCOMPARE(host::NetworkInformationConnectivityService::kindFor(reachability, medium), expected);
    }

    // Building the service (at start, with the other platform services) loads no backend; the first
    // question does, and answers what the backend reports.
    void backendLoadsAtTheFirstQuestion() {
        host::NetworkInformationConnectivityService service;
        // Holds because the earlier data-driven test only calls the static kindFor, so no backend
        // has been loaded in this process yet.
        QCOMPARE(QNetworkInformation::instance(), nullptr);
        const ConnectivityKind kind = service.current();
        const QNetworkInformation *info = QNetworkInformation::instance();
        // On a platform without a backend, current() leaves the instance null, and the test skips
        // rather than fails.
        if (!info)
            QSKIP("No network information backend on this machine");
        // The expected value comes from kindFor applied to the backend's own readings, so the test
        // passes on whatever network the machine has.
        QCOMPARE(kind, host::NetworkInformationConnectivityService::kindFor(info->reachability(),
                                                                            info->transportMedium()));
    }
};

QTEST_GUILESS_MAIN(TestConnectivityKind)
#include "tst_connectivity_kind.moc"
