/*
 * Checks how the host's connectivity services turn platform facts into a ConnectivityKind.
 * Table-driven cases pin the static mapping from QNetworkInformation reachability and transport
 * medium, and the parser that reads one word from a text file. Two live cases then follow a
 * FileConnectivityService through a rewrite, a replacement, an unknown word and a deletion,
 * watching its changed signal and current value. A last case confirms that building the
 * QNetworkInformation-based service leaves the backend unloaded until the first current() call.
 */
#include "host/platform/file_connectivity_service.h"
#include "host/platform/network_information_connectivity_service.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace corvane;
using Reachability = QNetworkInformation::Reachability;
using Medium = QNetworkInformation::TransportMedium;

// Qt Test runs each private slot below as a test; a slot ending in _data supplies the rows for the
// slot of the same name without that suffix.
class TestConnectivityKind : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Per these rows, Disconnected overrides any medium, while every other reachability, including
    // Unknown, Local and Site, is reported by the medium alone. Cellular maps to mobile, and an
    // Unknown medium to other.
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
        QTest::newRow("cellular is mobile")
            << Reachability::Online << Medium::Cellular << ConnectivityKind::mobile;
        QTest::newRow("bluetooth") << Reachability::Site << Medium::Bluetooth << ConnectivityKind::bluetooth;
        QTest::newRow("unknown medium is other")
            << Reachability::Online << Medium::Unknown << ConnectivityKind::other;
        // A backend that cannot tell reachability still has a network to report.
        QTest::newRow("unknown reachability")
            << Reachability::Unknown << Medium::Ethernet << ConnectivityKind::ethernet;
        QTest::newRow("local only") << Reachability::Local << Medium::WiFi << ConnectivityKind::wifi;
    }

    // kindFor is called as a static function, so the mapping is checked without loading any
    // backend or creating a service.
    void kindFromReachabilityAndMedium() {
        QFETCH(Reachability, reachability);
        QFETCH(Medium, medium);
        QFETCH(ConnectivityKind, expected);
        QCOMPARE(host::NetworkInformationConnectivityService::kindFor(reachability, medium), expected);
    }

    // Per these rows, parsing ignores surrounding spaces and newlines and ignores letter case. An
    // empty text or a text with two words gives no value instead of a kind.
    void fileWords_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<std::optional<ConnectivityKind>>("expected");
        QTest::newRow("none") << QByteArray("none\n") << std::optional(ConnectivityKind::none);
        QTest::newRow("wifi, any case") << QByteArray(" WiFi ") << std::optional(ConnectivityKind::wifi);
        QTest::newRow("vpn") << QByteArray("vpn") << std::optional(ConnectivityKind::vpn);
        QTest::newRow("empty") << QByteArray() << std::optional<ConnectivityKind>();
        QTest::newRow("two words") << QByteArray("wifi none") << std::optional<ConnectivityKind>();
    }
    void fileWords() {
        QFETCH(QByteArray, text);
        QFETCH(std::optional<ConnectivityKind>, expected);
        QCOMPARE(host::FileConnectivityService::parse(text), expected);
    }

    // The file is followed while the client runs, also when it is replaced rather than rewritten.
    void fileIsFollowed() {
        // The watched file and its replacement live in the same temporary directory, so the rename
        // below stays within one directory.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("network"));
        // Each call opens, truncates and writes the target, and the QFile closes when the lambda
        // returns, so the text is on disk before the service is expected to see it.
        const auto write = [&](const QString &target, const QByteArray &text) {
            QFile file(target);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(text);
        };
        write(path, "ethernet\n");
        // The service reads the file when it is constructed, so current() is already ethernet
        // before the spy is attached.
        host::FileConnectivityService service(path);
        QCOMPARE(service.current(), ConnectivityKind::ethernet);
        QSignalSpy changed(&service, &ConnectivityService::changed);

        write(path, "none\n");
        // QTRY_COMPARE runs the event loop while it polls, which gives the file watcher time to
        // deliver; exactly one emission is expected for the change to none.
        QTRY_COMPARE(changed.size(), 1);
        // The signal's first argument carries the new kind.
        QCOMPARE(changed.last().first().value<ConnectivityKind>(), ConnectivityKind::none);

        // The new text goes to a second file, which then takes the watched path through remove and
        // rename, so the file is replaced instead of rewritten.
        write(dir.filePath(QStringLiteral("next")), "wifi\n");
        QVERIFY(QFile::remove(path) && QFile::rename(dir.filePath(QStringLiteral("next")), path));
        QTRY_COMPARE(service.current(), ConnectivityKind::wifi);

        // A word it does not know changes nothing; the file gone is no network.
        write(path, "maybe\n");
        // A fixed wait is used because the expected outcome is that nothing changes; QTRY could
        // only wait for a change.
        QTest::qWait(300);
        QCOMPARE(service.current(), ConnectivityKind::wifi);
        QVERIFY(QFile::remove(path));
        // Deleting the watched file must lead the service to report none.
        QTRY_COMPARE(service.current(), ConnectivityKind::none);
    }

    // Building the service (at start, with the other platform services) loads no backend; the first
    // question does, and answers what the backend reports.
    void backendLoadsAtTheFirstQuestion() {
        // Building the service alone must leave QNetworkInformation without an instance; this
        // holds only while nothing earlier in the process has loaded one.
        host::NetworkInformationConnectivityService service;
        QCOMPARE(QNetworkInformation::instance(), nullptr);
        // This first call is what loads the backend.
        const ConnectivityKind kind = service.current();
        const QNetworkInformation *info = QNetworkInformation::instance();
        // On a machine without a backend, instance() stays null, so the test is skipped instead of
        // failed.
        if (!info)
            QSKIP("No network information backend on this machine");
        // The answer must match kindFor applied to the backend's own reachability and medium.
        QCOMPARE(kind, host::NetworkInformationConnectivityService::kindFor(info->reachability(),
                                                                            info->transportMedium()));
    }
};

QTEST_GUILESS_MAIN(TestConnectivityKind)
#include "tst_connectivity_kind.moc"
