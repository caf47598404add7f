/*
 * Tests the update feed code: compareVersions orders version strings, parseAppcast turns RSS items
 * into UpdateRelease values and skips bad ones, and chooseRelease/isOfferedTo pick the release an
 * installation may take by platform, system, rollout group and time. AppcastUpdater is driven end
 * to end against a local QHttpServer, with a FakeTimerSource for scheduled checks and an injected
 * random source for their spread. rolloutGroupOf is tested for drawing the group once and keeping
 * it in a key-value store. The helpers build feed XML from parts so each test states only the
 * attributes it cares about.
 */
#include "await.h"
#include "core/updater/appcast.h"
#include "core/updater/appcast_updater.h"
#include "core/updater/rollout_group.h"
#include "fake_timer_source.h"
#include "in_memory_stores.h"

#include <QHttpServer>
#include <QHttpServerResponse>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

using namespace corvane;

namespace {

// Wraps items in an rss channel that declares the upd prefix, matching what item() uses for its
// attributes.
QByteArray feed(const QByteArray &items) {
    return R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:upd="https://updates.corvane.example/ns">
  <channel><title>Corvane</title>)" +
           items + "</channel></rss>";
}

// Emits an item whose enclosure always has a url, version and shortVersionString; the minimum
// system element and os attribute appear only when given, so a default item carries no platform.
QByteArray item(const char *version, const char *shortVersion, const char *minSystem = nullptr,
                const char *url = "https://downloads.example.org/corvane.dmg", const char *os = nullptr) {
    QByteArray xml = "<item><title>Corvane ";
    xml += shortVersion;
    xml += "</title>";
    if (minSystem)
        xml += QByteArray("<upd:minimumSystemVersion>") + minSystem + "</upd:minimumSystemVersion>";
    xml += QByteArray("<enclosure url=\"") + url + "\" upd:version=\"" + version +
           "\" upd:shortVersionString=\"" + shortVersion +
           "\" length=\"1\" type=\"application/octet-stream\"" +
           (os ? QByteArray(" upd:os=\"") + os + "\"" : QByteArray()) + "/></item>";
    return xml;
}

// Rollout group 0 with the current time, so phasing never holds a release back in tests that use
// this.
ReleaseChoice onMac(const QString &running, const QString &system) {
    return {.platform = QStringLiteral("macos"),
            .runningVersion = running,
            .systemVersion = system,
            .rolloutGroup = 0,
            .now = QDateTime::currentDateTimeUtc()};
}

// Running version "1" on macOS 14.0, so any macOS item with a higher version and no higher minimum
// system counts as newer.
AppcastUpdater::Settings macSettings() {
    return {.runningVersion = QStringLiteral("1"),
            .systemVersion = QStringLiteral("14.0"),
            .platform = QStringLiteral("macos")};
}

// Serves whatever the test sets as the feed, counting requests.
struct FeedServer {
    QHttpServer server;
    // Read at request time, so a test may set it after the server is built and listening.
    QByteArray body;
    // Settable so failing-status paths can be exercised with any body.
    QHttpServerResponse::StatusCode status = QHttpServerResponse::StatusCode::Ok;
    int requests = 0;
    // listen on port 0 lets the system pick a free port, and the chosen one is kept for url().
    quint16 port = 0;

    FeedServer() {
        server.route(QStringLiteral("/appcast.xml"), [this] {
            ++requests;
            return QHttpServerResponse(QByteArrayLiteral("application/rss+xml"), body, status);
        });
        port = server.listen(QHostAddress::LocalHost, 0);
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/appcast.xml").arg(port)); }
};

} // namespace

class TestAppcast : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void compareVersions_data() {
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("right");
        QTest::addColumn<int>("expected");
        // Each row is left, right and the expected sign of the comparison; the test also checks
        // the swapped pair.
        QTest::newRow("equal") << "1.2.3"
                               << "1.2.3" << 0;
        // Numeric runs compare as numbers, so 10 beats 9 even though "1" sorts before "9" as text.
        QTest::newRow("numeric not textual") << "1.10"
                                             << "1.9" << 1;
        // Missing trailing components count as zero, so 1.0 and 1.0.0 are equal.
        QTest::newRow("trailing zero") << "1.0"
                                       << "1.0.0" << 0;
        QTest::newRow("longer and larger") << "1.0.1"
                                           << "1.0" << 1;
        // A letter part after a number ranks below the plain release, so a beta precedes 2.0.
        QTest::newRow("pre-release before release") << "2.0b1"
                                                    << "2.0" << -1;
        QTest::newRow("beta order") << "2.0b2"
                                    << "2.0b10" << -1;
        // Letters compare before the number that follows them: a3 is older than b1 despite 3 > 1.
        QTest::newRow("alpha before beta") << "2.0a3"
                                           << "2.0b1" << -1;
        // The extra numeric component 1 outranks the pre-release marker, so 2.0.1 is newer than
        // 2.0b5.
        QTest::newRow("release after its betas") << "2.0.1"
                                                 << "2.0b5" << 1;
        QTest::newRow("build numbers") << "17"
                                       << "9" << 1;
        // Runs longer than 64 bits must still compare; a longer run of digits is the larger one.
        QTest::newRow("huge numbers do not overflow") << "99999999999999999999999"
                                                      << "1" << 1;
        // Past 64 bits: as many digits, and leading zeros that make a run longer without making it larger.
        QTest::newRow("huge numbers of one length") << "99999999999999999999"
                                                    << "18446744073709551615" << 1;
        // After dropping the two leading zeros both runs have 20 digits, and 1844… < 9999…, so the
        // left one is smaller even though its text is longer.
        QTest::newRow("huge number with leading zeros") << "0018446744073709551615"
                                                        << "99999999999999999999" << -1;
        // Leading zeros are dropped before comparing, so 007 equals 7.
        QTest::newRow("leading zeros") << "1.007"
                                       << "1.7" << 0;
        // Arabic-Indic digits one and zero are read as the number 10, so this equals "1.10".
        QTest::newRow("digits of another script") << QStringLiteral("1.\u0661\u0660") << "1.10" << 0;
        QTest::newRow("empty") << ""
                               << "0" << 0;
    }
    void compareVersions() {
        QFETCH(QString, left);
        QFETCH(QString, right);
        QFETCH(int, expected);
        QCOMPARE(corvane::compareVersions(left, right), expected);
        // Swapping the arguments must negate the result, which catches comparisons that are not
        // symmetric.
        QCOMPARE(corvane::compareVersions(right, left), -expected);
    }

    void parsesItemsByLocalName() {
        // Item 11 has no minimum system, so its minimumSystemVersion should come back empty.
        const auto releases = parseAppcast(feed(item("12", "1.2.0", "13.0") + item("11", "1.1.0")));
        QCOMPARE(releases.size(), 2);
        QCOMPARE(releases[0].version, QStringLiteral("12"));
        QCOMPARE(releases[0].shortVersionString, QStringLiteral("1.2.0"));
        QCOMPARE(releases[0].minimumSystemVersion, QStringLiteral("13.0"));
        QCOMPARE(releases[0].downloadUrl, QUrl(QStringLiteral("https://downloads.example.org/corvane.dmg")));
        QCOMPARE(releases[0].title, QStringLiteral("Corvane 1.2.0"));
    }

    void skipsItemsWithoutVersionOrDownload() {
        const QByteArray noVersion = "<item><enclosure url=\"https://a.example/x\"/></item>";
        // Version but no url; a different namespace URI on the same prefix does not rescue it.
        const QByteArray noUrl = "<item><enclosure upd:version=\"3\" xmlns:upd=\"x\"/></item>";
        const auto releases = parseAppcast(feed(noVersion + noUrl + item("4", "4.0")));
        QCOMPARE(releases.size(), 1);
        QCOMPARE(releases[0].version, QStringLiteral("4"));
    }

    // A plain download from another computer could be swapped on the way: such a release is not offered.
    void offersOnlySafeDownloads_data() {
        QTest::addColumn<QByteArray>("url");
        QTest::addColumn<bool>("offered");
        QTest::newRow("https") << QByteArray("https://downloads.example.org/c.dmg") << true;
        QTest::newRow("http loopback") << QByteArray("http://127.0.0.1:47080/updates/c.dmg") << true;
        QTest::newRow("http localhost") << QByteArray("http://localhost/c.dmg") << true;
        QTest::newRow("http remote") << QByteArray("http://downloads.example.org/c.dmg") << false;
        QTest::newRow("http remote address") << QByteArray("http://192.0.2.10/c.dmg") << false;
        QTest::newRow("file") << QByteArray("file:///tmp/c.dmg") << false;
        QTest::newRow("ftp") << QByteArray("ftp://downloads.example.org/c.dmg") << false;
    }
    void offersOnlySafeDownloads() {
        QFETCH(QByteArray, url);
        QFETCH(bool, offered);
        // The warning is required as well as silenced, since QTest fails when an ignored message
        // never appears.
        if (!offered)
            QTest::ignoreMessage(QtWarningMsg, "Release 3 is not offered: its download address is not https");
        const auto releases =
            parseAppcast(feed(item("3", "3.0", nullptr, url.constData()) + item("2", "2.0")));
        const auto newest = chooseRelease(releases, onMac(QStringLiteral("1"), QStringLiteral("14.0")));
        QVERIFY(newest);
        QCOMPARE(newest->version, offered ? QStringLiteral("3") : QStringLiteral("2"));
    }

    void rejectsWhatIsNotAFeed_data() {
        QTest::addColumn<QByteArray>("xml");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("html") << QByteArray("<html><body>Not found</body></html>");
        // The first 120 bytes cut the document mid-element, so the parse must fail instead of
        // returning a partial list.
        QTest::newRow("truncated") << feed(item("2", "2.0")).left(120);
        // Well-formed rss without a channel is still not a feed and must throw.
        QTest::newRow("no channel") << QByteArray("<rss version=\"2.0\"></rss>");
        QTest::newRow("garbage") << QByteArray("\x01\x02 not xml at all <<<");
    }
    void rejectsWhatIsNotAFeed() {
        QFETCH(QByteArray, xml);
        QVERIFY_THROWS_EXCEPTION(AppcastError, parseAppcast(xml));
    }

    void picksNewestReleaseThisSystemCanRun() {
        const auto releases =
            parseAppcast(feed(item("30", "3.0", "15.0") + item("20", "2.0", "12.0") + item("10", "1.0")));
        QCOMPARE(chooseRelease(releases, onMac(QStringLiteral("5"), QStringLiteral("14.2")))->version,
                 QStringLiteral("20"));
        QCOMPARE(chooseRelease(releases, onMac(QStringLiteral("5"), QStringLiteral("15.1")))->version,
                 QStringLiteral("30"));
        // Running 30 already, nothing in the feed is newer, so no release is chosen.
        QVERIFY(!chooseRelease(releases, onMac(QStringLiteral("30"), QStringLiteral("15.1"))));
    }

    void announcesANewerReleaseFromTheFeed() {
        FeedServer server;
        server.body = feed(item("2", "1.1.0"));
        QNetworkAccessManager network;
        testing::FakeTimerSource timers;
        AppcastUpdater updater(network, timers, macSettings());
        QSignalSpy available(&updater, &Updater::updateAvailable);
        QSignalSpy finished(&updater, &Updater::checkFinished);
        updater.setFeedUrl(server.url());
        // Returns without waiting; the network reply arrives only while finished.wait spins the
        // event loop.
        updater.checkForUpdates(false);
        QVERIFY(finished.wait(5000));
        QCOMPARE(available.count(), 1);
        // The signal's first argument carries the chosen UpdateRelease as a QVariant.
        QCOMPARE(available.first().first().value<UpdateRelease>().shortVersionString,
                 QStringLiteral("1.1.0"));
    }

    void failingFeedsEndQuietly_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("not found") << 404 << QByteArray("nothing here");
        // A valid feed body behind a 500 still fails, so the status is checked before the body is
        // used.
        QTest::newRow("server error") << 500 << feed(item("9", "9.0"));
        // A 200 reply with broken XML goes down the same warning path as a network error.
        QTest::newRow("malformed") << 200 << QByteArray("<rss><channel><item>");
    }
    void failingFeedsEndQuietly() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        FeedServer server;
        server.body = body;
        server.status = QHttpServerResponse::StatusCode(status);
        QNetworkAccessManager network;
        testing::FakeTimerSource timers;
        AppcastUpdater updater(network, timers, macSettings());
        QSignalSpy available(&updater, &Updater::updateAvailable);
        QSignalSpy finished(&updater, &Updater::checkFinished);
        // Every failing row must log a warning that starts this way, and checkFinished must still
        // fire.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Update check failed")));
        updater.setFeedUrl(server.url());
        updater.checkForUpdates(false);
        QVERIFY(finished.wait(5000));
        QCOMPARE(available.count(), 0);
        // A failed check must clear the checking state, or later checks could be refused as
        // already running.
        QVERIFY(!updater.isChecking());
    }

    void unreachableFeedEndsQuietly() {
        quint16 port = 0;
        {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            // The probe closes when the block ends, so connecting to this port is refused.
            port = probe.serverPort();
        } // closed: nothing listens there now
        QNetworkAccessManager network;
        testing::FakeTimerSource timers;
        AppcastUpdater updater(network, timers, macSettings());
        QSignalSpy finished(&updater, &Updater::checkFinished);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Update check failed")));
        updater.setFeedUrl(QUrl(QStringLiteral("http://127.0.0.1:%1/appcast.xml").arg(port)));
        updater.checkForUpdates(false);
        QVERIFY(finished.wait(5000));
    }

    // A feed that never answers must not hold up the caller, and the request gives up by itself.
    void slowFeedNeverBlocksTheCaller() {
        // Accepts connections but never answers, so only the request timeout can end the check.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        QNetworkAccessManager network;
        testing::FakeTimerSource timers;
        AppcastUpdater::Settings settings = macSettings();
        // 300 ms keeps the test short; the default timeout would outlast the 5 s wait.
        settings.requestTimeout = std::chrono::milliseconds(300);
        AppcastUpdater updater(network, timers, settings);
        QSignalSpy finished(&updater, &Updater::checkFinished);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Update check failed")));
        updater.setFeedUrl(QUrl(QStringLiteral("http://127.0.0.1:%1/appcast.xml").arg(silent.serverPort())));
        auto task = updater.checkForUpdates(false);
        // The returned task is already finished while the request is still in flight.
        QVERIFY(task.isReady()); // returned without waiting for the network
        QVERIFY(updater.isChecking());
        // The fake timers are never advanced, yet the check ends, so the timeout runs on real
        // time.
        QVERIFY(finished.wait(5000));
        QVERIFY(!updater.isChecking());
    }

    void checksAgainOnSchedule() {
        FeedServer server;
        server.body = feed(item("1", "1.0.0"));
        QNetworkAccessManager network;
        testing::FakeTimerSource timers;
        AppcastUpdater::Settings settings = macSettings();
        // A draw of 0 gives no early shift, so checks land exactly on the interval.
        settings.random = [] {
            return 0.0;
        };
        AppcastUpdater updater(network, timers, settings);
        QSignalSpy finished(&updater, &Updater::checkFinished);
        updater.setFeedUrl(server.url());
        // The interval is in seconds and is stored as 3 600 000 ms.
        updater.setScheduledCheckInterval(3600);
        QCOMPARE(updater.scheduledInterval(), std::chrono::milliseconds(3600 * 1000));
        timers.advance(std::chrono::seconds(3599));
        // Setting the schedule does not fire a check at once; nothing is requested before the full
        // interval.
        QCOMPARE(server.requests, 0);
        timers.advance(std::chrono::seconds(1));
        QVERIFY(finished.wait(5000));
        // The next interval counts from the first check, so another 3600 s brings the second
        // request.
        timers.advance(std::chrono::seconds(3600));
        QVERIFY(finished.wait(5000));
        QCOMPARE(server.requests, 2);
    }

    // A fleet started together must not ask the feed in the same second every hour: each scheduled
    // check comes a random part of up to a tenth of the interval early, drawn again each time.
    void scheduledChecksAreSpread() {
        FeedServer server;
        server.body = feed(item("1", "1.0.0"));
        QNetworkAccessManager network;
        testing::FakeTimerSource timers;
        // Each scheduled check takes the next draw; once the list is empty the draw is 0.
        QList<double> draws{0.5, 0.99, 0.0};
        AppcastUpdater::Settings settings = macSettings();
        settings.random = [&draws] {
            return draws.isEmpty() ? 0.0 : draws.takeFirst();
        };
        AppcastUpdater updater(network, timers, settings);
        QSignalSpy finished(&updater, &Updater::checkFinished);
        updater.setFeedUrl(server.url());
        updater.setScheduledCheckInterval(3600);
        // 3600 s less 5 %: 3420 s.
        timers.advance(std::chrono::seconds(3419));
        QCOMPARE(server.requests, 0);
        timers.advance(std::chrono::seconds(1));
        QVERIFY(finished.wait(5000));
        // Then 3600 s less 9.9 %: 3243.6 s.
        timers.advance(std::chrono::milliseconds(3243500));
        QCOMPARE(server.requests, 1);
        timers.advance(std::chrono::milliseconds(100));
        QVERIFY(finished.wait(5000));
        QCOMPARE(server.requests, 2);
    }

    void readsTheReleaseFields() {
        const QByteArray xml = feed(
            "<item><title>Corvane 2.0</title><pubDate>Wed, 16 Dec 2026 08:30:00 +0000</pubDate>"
            "<upd:criticalUpdate upd:version=\"17\"/>"
            "<upd:phasedRolloutInterval>86400</upd:phasedRolloutInterval>"
            "<enclosure url=\"https://downloads.example.org/corvane_2.0.0-20_amd64.deb\" upd:version=\"20\" "
            "upd:shortVersionString=\"2.0.0\" length=\"1048576\" upd:os=\"Linux\" "
            "upd:edSignature=\"c2lnbmF0dXJl\" type=\"application/vnd.debian.binary-package\"/></item>");
        const auto releases = parseAppcast(xml);
        QCOMPARE(releases.size(), 1);
        const UpdateRelease &release = releases.first();
        // The platform name is lower-cased, so "Linux" matches the "linux" used by ReleaseChoice.
        QCOMPARE(release.os, QStringLiteral("linux"));
        QCOMPARE(release.length, qint64(1048576));
        // The signature text is kept as written, without decoding.
        QCOMPARE(release.edSignature, QStringLiteral("c2lnbmF0dXJl"));
        QCOMPARE(release.pubDate, QDateTime(QDate(2026, 12, 16), QTime(8, 30), Qt::UTC));
        // A criticalUpdate element marks the release critical, and its version attribute becomes
        // the bound below which it is critical.
        QVERIFY(release.critical);
        QCOMPARE(release.criticalBelowVersion, QStringLiteral("17"));
        // The phased interval is kept in seconds as written.
        QCOMPARE(release.phasedRolloutInterval, qint64(86400));
        // Feeds written for macOS name no platform.
        QCOMPARE(parseAppcast(feed(item("3", "3.0"))).first().os, QStringLiteral("macos"));
    }

    // A bad item is skipped with its reason; the others still count.
    void skipsBadItems_data() {
        QTest::addColumn<QByteArray>("bad");
        QTest::addColumn<QString>("reason");
        // Shares the item head so each row differs only in the field under test; version 9 names
        // the release in the warning.
        const QByteArray head = "<item><enclosure url=\"https://a.example/c.deb\" upd:version=\"9\" ";
        QTest::newRow("length not a number") << head + "length=\"big\"/></item>"
                                             << "its length is not a number";
        // A negative length is refused with the same reason as text.
        QTest::newRow("negative length") << head + "length=\"-5\"/></item>"
                                         << "its length is not a number";
        QTest::newRow("interval not a number")
            << head + "length=\"5\"/><upd:phasedRolloutInterval>soon</upd:phasedRolloutInterval></item>"
            << "its phased rollout interval is not a number";
        // A missing url gives the reason also used for a missing version.
        QTest::newRow("no address") << QByteArray("<item><enclosure upd:version=\"9\"/></item>")
                                    << "it has no version or no download address";
    }
    void skipsBadItems() {
        QFETCH(QByteArray, bad);
        QFETCH(QString, reason);
        // The reason is escaped because it is matched as literal text after the fixed prefix.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Release 9 is not offered: ") +
                                                              QRegularExpression::escape(reason)));
        // The good item after the bad one must still be parsed, so one bad item does not spoil the
        // feed.
        const auto releases = parseAppcast(feed(bad + item("4", "4.0")));
        QCOMPARE(releases.size(), 1);
        QCOMPARE(releases.first().version, QStringLiteral("4"));
    }

    // Which release an installation takes, from one feed, by platform, system, phase group and time.
    void choosesTheRelease_data() {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("running");
        QTest::addColumn<QString>("system");
        QTest::addColumn<int>("group");
        QTest::addColumn<int>("hoursAfterRelease");
        // Each row names the installation (platform, running version, system, group) and the hours
        // since publication.
        QTest::addColumn<QString>("expected"); // empty: nothing is offered

        // In the feed (see choosesTheRelease): linux 12 (phased, a day per group), linux 11, macOS 13
        // needing macOS 15, macOS 11; linux 14 critical; published 0 hours in.
        QTest::newRow("linux, first group, at once") << "linux"
                                                     << "10"
                                                     << "12" << 0 << 0 << "12";
        // With a 24 h phase per group, group 2 waits 2 × 24 = 48 h, so at 24 h only unphased 11 is
        // offered.
        QTest::newRow("linux, third group, first day: the older release") << "linux"
                                                                          << "10"
                                                                          << "12" << 2 << 24 << "11";
        QTest::newRow("linux, third group, after two days") << "linux"
                                                            << "10"
                                                            << "12" << 2 << 48 << "12";
        QTest::newRow("linux, last group, after six days") << "linux"
                                                           << "10"
                                                           << "12" << 6 << 144 << "12";
        // Group 6 waits 6 × 24 = 144 h; at 143 h it still gets 11.
        QTest::newRow("linux, last group, just before") << "linux"
                                                        << "10"
                                                        << "12" << 6 << 143 << "11";
        // None of the linux items has a minimum system, so the system version "9" filters nothing.
        QTest::newRow("linux ignores macOS's minimum system") << "linux"
                                                              << "10"
                                                              << "9" << 0 << 0 << "12";
        QTest::newRow("linux, nothing newer") << "linux"
                                              << "12"
                                              << "12" << 0 << 200 << "";
        QTest::newRow("macOS, new enough system") << "macos"
                                                  << "10"
                                                  << "15.1" << 0 << 0 << "13";
        QTest::newRow("macOS, older system") << "macos"
                                             << "10"
                                             << "14.6" << 0 << 0 << "11";
        // Linux 12 is newer but for another platform, and macOS 13 needs system 15, so nothing is
        // offered.
        QTest::newRow("macOS never gets a Linux package") << "macos"
                                                          << "11"
                                                          << "14.6" << 0 << 0 << "";
        // No item is for windows, so nothing is offered.
        QTest::newRow("another platform") << "windows"
                                          << "1"
                                          << "10" << 0 << 0 << "";
    }
    void choosesTheRelease() {
        QFETCH(QString, platform);
        QFETCH(QString, running);
        QFETCH(QString, system);
        QFETCH(int, group);
        QFETCH(int, hoursAfterRelease);
        QFETCH(QString, expected);
        const QDateTime published(QDate(2026, 12, 1), QTime(9, 0), Qt::UTC);
        // Builds a release with the same string as version and short version, an https download
        // and the shared publication time, so rows differ only by the fields set afterwards.
        const auto release = [&](const char *version, const char *os) {
            return UpdateRelease{.version = QLatin1String(version),
                                 .shortVersionString = QLatin1String(version),
                                 .downloadUrl = QUrl(QStringLiteral("https://a.example/c")),
                                 .os = QLatin1String(os),
                                 .pubDate = published};
        };
        UpdateRelease phased = release("12", "linux");
        phased.phasedRolloutInterval = 24 * 3600;
        UpdateRelease needsNewMac = release("13", "macos");
        needsNewMac.minimumSystemVersion = QStringLiteral("15.0");
        // Phased linux 12 comes first, so choosing by feed order alone would pass the rows where
        // it must be held back.
        const QList<UpdateRelease> releases{phased, release("11", "linux"), needsNewMac,
                                            release("11", "macos")};
        const auto chosen =
            chooseRelease(releases, {.platform = platform,
                                     .runningVersion = running,
                                     .systemVersion = system,
                                     .rolloutGroup = group,
                                     .now = published.addSecs(qint64(hoursAfterRelease) * 3600)});
        // No choice maps to an empty string, matching rows whose expected value is empty.
        QCOMPARE(chosen ? chosen->version : QString(), expected);
    }

    // A critical release reaches every group at once; one critical only below a version reaches those
    // below it at once and the rest in their turn.
    void criticalReleasesSkipThePhases_data() {
        QTest::addColumn<QString>("criticalBelow");
        QTest::addColumn<QString>("running");
        QTest::addColumn<bool>("offeredAtOnce");
        // An empty bound means critical for every running version.
        QTest::newRow("critical for all") << ""
                                          << "10" << true;
        QTest::newRow("critical below 11, running 10") << "11"
                                                       << "10" << true;
        // Running 11 is not below 11, so the release falls back to phasing and the last group must
        // wait.
        QTest::newRow("critical below 11, running 11") << "11"
                                                       << "11" << false;
    }
    void criticalReleasesSkipThePhases() {
        QFETCH(QString, criticalBelow);
        QFETCH(QString, running);
        QFETCH(bool, offeredAtOnce);
        const QDateTime published(QDate(2026, 12, 1), QTime(9, 0), Qt::UTC);
        const UpdateRelease critical{.version = QStringLiteral("14"),
                                     .downloadUrl = QUrl(QStringLiteral("https://a.example/c")),
                                     .os = QStringLiteral("linux"),
                                     .pubDate = published,
                                     .critical = true,
                                     .criticalBelowVersion = criticalBelow,
                                     .phasedRolloutInterval = 24 * 3600};
        const ReleaseChoice lastGroup{.platform = QStringLiteral("linux"),
                                      .runningVersion = running,
                                      .rolloutGroup = kRolloutGroups - 1,
                                      .now = published.addSecs(60)};
        QCOMPARE(isOfferedTo(critical, lastGroup), offeredAtOnce);
        // chooseRelease must agree with isOfferedTo for this single release.
        QCOMPARE(chooseRelease({critical}, lastGroup).has_value(), offeredAtOnce);
    }

    // Each installation draws its group once; a restart keeps it, and a value from elsewhere is redrawn.
    void rolloutGroupIsDrawnOnce() {
        testing::InMemoryKeyValueStore store;
        int draws = 0;
        const auto draw = [&draws] {
            ++draws;
            return 4;
        };
        // The first call draws 4 and stores it under updates/rolloutGroup.
        QCOMPARE(rolloutGroupOf(store, draw), 4);
        // Polled, because the store's write completes asynchronously.
        QTRY_COMPARE(store.readAll().value(QStringLiteral("updates/rolloutGroup")).toInt(), 4);
        // The stored 4 is returned and the new draw is not used, as draws stays 1.
        QCOMPARE(rolloutGroupOf(store, [] { return 1; }), 4);
        QCOMPARE(draws, 1);
        testing::await(store.write(QStringLiteral("updates/rolloutGroup"), 9));
        // The stored 9 is not kept; the fresh draw of 2 replaces it.
        QCOMPARE(rolloutGroupOf(store, [] { return 2; }), 2);
        testing::await(store.write(QStringLiteral("updates/rolloutGroup"), QStringLiteral("x")));
        // A non-number is redrawn, and the draw of 99 is clamped to the last group.
        QCOMPARE(rolloutGroupOf(store, [] { return 99; }), kRolloutGroups - 1);
    }
};

QTEST_GUILESS_MAIN(TestAppcast)
#include "tst_appcast.moc"
