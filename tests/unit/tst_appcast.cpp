/*
 * Tests the update feed: how compareVersions orders versions, how parseAppcast turns RSS items
 * into releases, how newestApplicableRelease picks a release this system can install, and how
 * AppcastUpdater fetches a feed over HTTP. The network tests run a local QHttpServer through
 * FeedServer, or a bare QTcpServer, and pass a FakeTimerSource, so scheduled checks fire only when
 * the test advances time. Results arrive through the updateAvailable and checkFinished signals,
 * which QSignalSpy waits on. In every failing case here, the updater logs a warning beginning
 * "Update check failed" and still emits checkFinished.
 */
#include "core/updater/appcast.h"
#include "core/updater/appcast_updater.h"
#include "fake_timer_source.h"

#include <QHttpServer>
#include <QHttpServerResponse>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

using namespace corvane;

namespace {

// Wraps the given items in an RSS 2.0 channel that declares the upd namespace used by item's
// attributes.
QByteArray feed(const QByteArray &items) {
    return R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:upd="https://updates.corvane.example/ns">
  <channel><title>Corvane</title>)" +
           items + "</channel></rss>";
}

// Builds one item: a title made of a fixed prefix plus shortVersion, an optional
// minimumSystemVersion element, and an enclosure carrying the download url and both versions as
// upd attributes. The url defaults to https, so items are offered unless a test passes a different
// address.
QByteArray item(const char *version, const char *shortVersion, const char *minSystem = nullptr,
                const char *url = "https://downloads.example.org/corvane.dmg") {
    QByteArray xml = "<item><title>Corvane ";
    xml += shortVersion;
    xml += "</title>";
    if (minSystem)
        xml += QByteArray("<upd:minimumSystemVersion>") + minSystem + "</upd:minimumSystemVersion>";
    xml += QByteArray("<enclosure url=\"") + url + "\" upd:version=\"" + version +
           "\" upd:shortVersionString=\"" + shortVersion +
           "\" length=\"1\" type=\"application/octet-stream\"/></item>";
    return xml;
}

// Serves whatever the test sets as the feed, counting requests.
struct FeedServer {
    QHttpServer server;
    QByteArray body;
    // Lets the failing-feed tests answer with an error status while still sending a body.
    QHttpServerResponse::StatusCode status = QHttpServerResponse::StatusCode::Ok;
    // Counts each request to the feed path, so checksAgainOnSchedule can tell how many fetches the
    // timers caused.
    int requests = 0;
    quint16 port = 0;

    FeedServer() {
        // The handler reads body and status when a request arrives, so tests may set them after
        // the server is built.
        server.route(QStringLiteral("/appcast.xml"), [this] {
            ++requests;
            return QHttpServerResponse(QByteArrayLiteral("application/rss+xml"), body, status);
        });
        // Port 0 lets the system choose a free port. listen returns the chosen port, and that port
        // goes into url().
        port = server.listen(QHostAddress::LocalHost, 0);
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/appcast.xml").arg(port)); }
};

} // namespace

class TestAppcast : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // expected is the sign of compareVersions(left, right), and the test also checks that swapping
    // the arguments negates it. Number runs compare by value, missing trailing parts count as
    // zero, a letter suffix such as b1 sorts before the plain release, alpha sorts before beta,
    // and numbers longer than 64 bits compare without overflow.
    void compareVersions_data() {
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("right");
        QTest::addColumn<int>("expected");
        QTest::newRow("equal") << "1.2.3"
                               << "1.2.3" << 0;
        QTest::newRow("numeric not textual") << "1.10"
                                             << "1.9" << 1;
        QTest::newRow("trailing zero") << "1.0"
                                       << "1.0.0" << 0;
        QTest::newRow("longer and larger") << "1.0.1"
                                           << "1.0" << 1;
        QTest::newRow("pre-release before release") << "2.0b1"
                                                    << "2.0" << -1;
        // The beta numbers compare as numbers: 2 is less than 10, even though "b2" sorts after
        // "b10" as text.
        QTest::newRow("beta order") << "2.0b2"
                                    << "2.0b10" << -1;
        QTest::newRow("alpha before beta") << "2.0a3"
                                           << "2.0b1" << -1;
        // A later patch release outranks a beta of the same minor version: 2.0.1 is greater than
        // 2.0b5.
        QTest::newRow("release after its betas") << "2.0.1"
                                                 << "2.0b5" << 1;
        QTest::newRow("build numbers") << "17"
                                       << "9" << 1;
        QTest::newRow("huge numbers do not overflow") << "99999999999999999999999"
                                                      << "1" << 1;
        // Past 64 bits: as many digits, and leading zeros that make a run longer without making it larger.
        QTest::newRow("huge numbers of one length") << "99999999999999999999"
                                                    << "18446744073709551615" << 1;
        // Leading zeros make this run 22 characters long, but its value is 18446744073709551615,
        // which is less than twenty nines.
        QTest::newRow("huge number with leading zeros") << "0018446744073709551615"
                                                        << "99999999999999999999" << -1;
        // Leading zeros carry no value: 007 equals 7.
        QTest::newRow("leading zeros") << "1.007"
                                       << "1.7" << 0;
        // Digits from another script count by their numeric value, so this compares equal to 1.10.
        QTest::newRow("digits of another script") << QStringLiteral("1.\u0661\u0660") << "1.10" << 0;
        // An empty version equals "0", in line with the trailing-zero rule.
        QTest::newRow("empty") << ""
                               << "0" << 0;
    }
    void compareVersions() {
        QFETCH(QString, left);
        QFETCH(QString, right);
        QFETCH(int, expected);
        QCOMPARE(corvane::compareVersions(left, right), expected);
        QCOMPARE(corvane::compareVersions(right, left), -expected);
    }

    void parsesItemsByLocalName() {
        // Releases keep feed order, so releases[0] is the first item. The version, short version
        // and download url come from the enclosure, and the minimum system version from its own
        // element.
        const auto releases = parseAppcast(feed(item("12", "1.2.0", "13.0") + item("11", "1.1.0")));
        QCOMPARE(releases.size(), 2);
        QCOMPARE(releases[0].version, QStringLiteral("12"));
        QCOMPARE(releases[0].shortVersionString, QStringLiteral("1.2.0"));
        QCOMPARE(releases[0].minimumSystemVersion, QStringLiteral("13.0"));
        QCOMPARE(releases[0].downloadUrl, QUrl(QStringLiteral("https://downloads.example.org/corvane.dmg")));
        QCOMPARE(releases[0].title, QStringLiteral("Corvane 1.2.0"));
    }

    void skipsItemsWithoutVersionOrDownload() {
        // noVersion has no version attribute. noUrl binds upd to a different namespace and has no
        // url, so it is dropped for lacking a download even if its version were read by local
        // name. Neither item makes parsing fail.
        const QByteArray noVersion = "<item><enclosure url=\"https://a.example/x\"/></item>";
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
        // QtTest fails the test if this exact warning is expected but never logged, so refused
        // rows prove that the refusal is reported.
        if (!offered)
            QTest::ignoreMessage(QtWarningMsg, "Release 3 is not offered: its download address is not https");
        // Release 3 would be the newest. When its url is refused, the pick falls back to release
        // 2, which uses the default https address.
        const auto releases =
            parseAppcast(feed(item("3", "3.0", nullptr, url.constData()) + item("2", "2.0")));
        const auto newest = newestApplicableRelease(releases, QStringLiteral("1"), QStringLiteral("14.0"));
        QVERIFY(newest);
        QCOMPARE(newest->version, offered ? QStringLiteral("3") : QStringLiteral("2"));
    }

    void rejectsWhatIsNotAFeed_data() {
        QTest::addColumn<QByteArray>("xml");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("html") << QByteArray("<html><body>Not found</body></html>");
        // Cutting the text at 120 bytes leaves the XML unfinished.
        QTest::newRow("truncated") << feed(item("2", "2.0")).left(120);
        QTest::newRow("no channel") << QByteArray("<rss version=\"2.0\"></rss>");
        QTest::newRow("garbage") << QByteArray("\x01\x02 not xml at all <<<");
    }
    void rejectsWhatIsNotAFeed() {
        QFETCH(QByteArray, xml);
        // Each input must throw AppcastError rather than return an empty list.
        QVERIFY_THROWS_EXCEPTION(AppcastError, parseAppcast(xml));
    }

    void picksNewestReleaseThisSystemCanRun() {
        const auto releases =
            parseAppcast(feed(item("30", "3.0", "15.0") + item("20", "2.0", "12.0") + item("10", "1.0")));
        // On system 14.2, release 30 needs 15.0, so 20 (which needs 12.0) is the newest that can
        // run. On 15.1, release 30 qualifies. When the current version is already 30, the result
        // is empty.
        QCOMPARE(newestApplicableRelease(releases, QStringLiteral("5"), QStringLiteral("14.2"))->version,
                 QStringLiteral("20"));
        QCOMPARE(newestApplicableRelease(releases, QStringLiteral("5"), QStringLiteral("15.1"))->version,
                 QStringLiteral("30"));
        QVERIFY(!newestApplicableRelease(releases, QStringLiteral("30"), QStringLiteral("15.1")));
    }

    void announcesANewerReleaseFromTheFeed() {
        FeedServer server;
        server.body = feed(item("2", "1.1.0"));
        QNetworkAccessManager network;
        testing::FakeTimerSource timers;
        // The current version is "1" and the system is "14.0", so the feed's version "2" counts as
        // newer.
        AppcastUpdater updater(network, timers, {QStringLiteral("1"), QStringLiteral("14.0")});
        QSignalSpy available(&updater, &Updater::updateAvailable);
        QSignalSpy finished(&updater, &Updater::checkFinished);
        updater.setFeedUrl(server.url());
        updater.checkForUpdates(false);
        // wait runs the event loop for up to 5 seconds until checkFinished arrives.
        QVERIFY(finished.wait(5000));
        QCOMPARE(available.count(), 1);
        // The first argument of the first updateAvailable emission holds the UpdateRelease that
        // was announced.
        QCOMPARE(available.first().first().value<UpdateRelease>().shortVersionString,
                 QStringLiteral("1.1.0"));
    }

    void failingFeedsEndQuietly_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("not found") << 404 << QByteArray("nothing here");
        // This row serves a valid feed with a newer release behind a 500 status, so no release
        // must be announced even though the body would parse.
        QTest::newRow("server error") << 500 << feed(item("9", "9.0"));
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
        AppcastUpdater updater(network, timers, {QStringLiteral("1"), QStringLiteral("14.0")});
        QSignalSpy available(&updater, &Updater::updateAvailable);
        QSignalSpy finished(&updater, &Updater::checkFinished);
        // Registered before the check starts, so the warning logged during the check is matched.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Update check failed")));
        updater.setFeedUrl(server.url());
        updater.checkForUpdates(false);
        QVERIFY(finished.wait(5000));
        QCOMPARE(available.count(), 0);
        // A failed check must also clear the checking state.
        QVERIFY(!updater.isChecking());
    }

    void unreachableFeedEndsQuietly() {
        quint16 port = 0;
        {
            // Binds a free port and then closes the listener at the end of the block, so the
            // connection attempt is refused.
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            port = probe.serverPort();
        } // closed: nothing listens there now
        QNetworkAccessManager network;
        testing::FakeTimerSource timers;
        AppcastUpdater updater(network, timers, {QStringLiteral("1"), QStringLiteral("14.0")});
        QSignalSpy finished(&updater, &Updater::checkFinished);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Update check failed")));
        updater.setFeedUrl(QUrl(QStringLiteral("http://127.0.0.1:%1/appcast.xml").arg(port)));
        updater.checkForUpdates(false);
        QVERIFY(finished.wait(5000));
    }

    // A feed that never answers must not hold up the caller, and the request gives up by itself.
    void slowFeedNeverBlocksTheCaller() {
        // Accepts connections but never answers, so the request can end only by giving up.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        QNetworkAccessManager network;
        testing::FakeTimerSource timers;
        // With the 300 ms option, the request is expected to give up well before the 5 second wait
        // ends.
        AppcastUpdater updater(
            network, timers,
            {QStringLiteral("1"), QStringLiteral("14.0"), std::chrono::milliseconds(300), {}});
        QSignalSpy finished(&updater, &Updater::checkFinished);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Update check failed")));
        updater.setFeedUrl(QUrl(QStringLiteral("http://127.0.0.1:%1/appcast.xml").arg(silent.serverPort())));
        // checkForUpdates returns a task at once. The fetch goes on in the event loop, which
        // finished.wait drives.
        auto task = updater.checkForUpdates(false);
        QVERIFY(task.isReady()); // returned without waiting for the network
        QVERIFY(updater.isChecking());
        QVERIFY(finished.wait(5000));
        QVERIFY(!updater.isChecking());
    }

    void checksAgainOnSchedule() {
        FeedServer server;
        server.body = feed(item("1", "1.0.0"));
        QNetworkAccessManager network;
        testing::FakeTimerSource timers;
        AppcastUpdater updater(network, timers, {QStringLiteral("1"), QStringLiteral("14.0")});
        QSignalSpy finished(&updater, &Updater::checkFinished);
        updater.setFeedUrl(server.url());
        // The interval is given in seconds: 3600 becomes 3,600,000 ms.
        updater.setScheduledCheckInterval(3600);
        QCOMPARE(updater.scheduledInterval(), std::chrono::milliseconds(3600 * 1000));
        timers.advance(std::chrono::seconds(3599));
        // No request one second before the interval ends, which also shows that setting the
        // interval does not start a check at once.
        QCOMPARE(server.requests, 0);
        timers.advance(std::chrono::seconds(1));
        QVERIFY(finished.wait(5000));
        // A second full interval fires again, so the schedule repeats and the server sees two
        // requests.
        timers.advance(std::chrono::seconds(3600));
        QVERIFY(finished.wait(5000));
        QCOMPARE(server.requests, 2);
    }
};

QTEST_GUILESS_MAIN(TestAppcast)
#include "tst_appcast.moc"
