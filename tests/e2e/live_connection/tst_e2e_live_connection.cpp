// The live connection end to end: one real Dev_Corvane, signed in once against corvane-devstack, and
// its General tab as the client logs it, while the devstack changes the address, drops the streaming
// connection and sends what the client must survive.
#include "e2e_sign_in.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <optional>

using namespace corvane::e2e;

namespace {

// The streaming connection retries every few seconds once it is lost.
constexpr int kReconnectTimeoutMs = 12000;
constexpr int kFollowTimeoutMs = 5000;

// One "General tab: ..." line of the client; an empty expected field matches anything.
struct Shown {
    QString status;
    QString ip;
    QString location;
    QString flag;

    bool matches(const Shown &actual) const {
        const auto same = [](const QString &expected, const QString &value, Qt::CaseSensitivity cs) {
            return expected.isEmpty() || expected.compare(value, cs) == 0;
        };
        return same(status, actual.status, Qt::CaseSensitive) && same(ip, actual.ip, Qt::CaseSensitive) &&
               same(location, actual.location, Qt::CaseSensitive) &&
               same(flag, actual.flag, Qt::CaseInsensitive);
    }
    QString text() const {
        return QStringLiteral("%1, ip %2, location %3, flag %4").arg(status, ip, location, flag);
    }
};

const QString kConnected = QStringLiteral("generalScreen.connectedToTheServer");
const QString kConnecting = QStringLiteral("generalScreen.connectingToTheServer");
const Shown kLoopback{kConnected, QStringLiteral("127.0.0.1"), QStringLiteral("Belgrade, Serbia"),
                      QStringLiteral("rs")};
const Shown kBerlin{kConnected, QStringLiteral("203.0.113.10"), QStringLiteral("Berlin, Germany"),
                    QStringLiteral("de")};
const Shown kAmsterdam{kConnected, QStringLiteral("198.51.100.20"), QStringLiteral("Amsterdam, Netherlands"),
                       QStringLiteral("nl")};

// A message for the devstack to send on every streaming connection.
QJsonObject pushOf(const QString &endpoint, const QJsonObject &object) {
    return {{QStringLiteral("message"),
             QJsonObject{{QStringLiteral("endpoint"), endpoint}, {QStringLiteral("object"), object}}}};
}

QJsonObject serverException() {
    return {{QStringLiteral("className"), QStringLiteral("ServerException")},
            {QStringLiteral("data"), QJsonObject{{QStringLiteral("message"), QStringLiteral("m")},
                                                 {QStringLiteral("errorType"), 0}}}};
}

// A line of the client's log as a General tab state, if it is one.
std::optional<Shown> shownIn(const QByteArray &line) {
    static const QRegularExpression pattern(
        QStringLiteral("General tab: (\\S+), ip (\\S+), location (.+), flag (\\S+)$"));
    const QRegularExpressionMatch match = pattern.match(QString::fromUtf8(line).trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    return Shown{match.captured(1), match.captured(2), match.captured(3), match.captured(4)};
}

} // namespace

class TestE2ELiveConnection : public QObject {
    Q_OBJECT

    Devstack m_devstack;
    ClientHome m_home;
    QProcess m_client;
    QByteArray m_output;
    // Where the next expected line is looked for: the steps follow one another in the one log.
    qsizetype m_from = 0;
    qsizetype m_stepStart = 0;

    void drain() { m_output += m_client.readAll(); }

    // The next whole line after the mark, which moves past it.
    std::optional<QByteArray> nextLine() {
        const qsizetype end = m_output.indexOf('\n', m_from);
        if (end < 0)
            return std::nullopt;
        const QByteArray line = m_output.mid(m_from, end - m_from);
        m_from = end + 1;
        return line;
    }

    // Waits until the tab has shown nothing new for a second, so that a step starts from a settled
    // tab and only what follows its action counts. Returns the last state shown, if any came.
    std::optional<Shown> settle() {
        std::optional<Shown> last;
        QElapsedTimer quiet;
        quiet.start();
        QElapsedTimer timer;
        timer.start();
        while (quiet.elapsed() < 1000 && timer.elapsed() < 10000) {
            m_client.waitForReadyRead(100);
            drain();
            while (const auto line = nextLine()) {
                if (const auto shown = shownIn(*line)) {
                    last = shown;
                    quiet.restart();
                }
            }
        }
        m_stepStart = m_from;
        return last;
    }

    // Waits for a General tab line matching `expected` after the mark, and moves the mark past it.
    bool awaitShown(const Shown &expected, int timeoutMs) {
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            drain();
            while (const auto line = nextLine()) {
                if (const auto shown = shownIn(*line); shown && expected.matches(*shown))
                    return true;
            }
            if (timer.elapsed() >= timeoutMs || m_client.state() == QProcess::NotRunning)
                return false;
            m_client.waitForReadyRead(100);
        }
    }

    QString failure(const Shown &expected) const {
        return QStringLiteral("no \"%1\" in:\n%2")
            .arg(expected.text(), QString::fromUtf8(m_output.mid(m_stepStart)));
    }

    // Streaming connections the devstack has accepted so far, and those open now.
    qsizetype streamOpenings() {
        return m_devstack.requestCount(QStringLiteral("backend"), QStringLiteral("/websocket"));
    }
    int openStreams() {
        return m_devstack.control("GET", QStringLiteral("streaming"))
            .object()
            .value(QStringLiteral("connections"))
            .toInt(-1);
    }

    void claim(const QJsonObject &deviceStatus) {
        m_devstack.control("POST", QStringLiteral("streaming/device-status"), deviceStatus);
    }

    // After the connection ended: the tab says it is connecting, and meanwhile the devstack moves the
    // address, so that only the new connection's status can bring `comesBackWith`; the client
    // reconnects by itself, over exactly one new connection, and settles on it.
    void expectReconnection(qsizetype openingsBefore, const QJsonObject &claimMeanwhile,
                            const Shown &comesBackWith) {
        const Shown connecting{kConnecting, QStringLiteral("none"), QStringLiteral("none"),
                               QStringLiteral("none")};
        QVERIFY2(awaitShown(connecting, kFollowTimeoutMs), qPrintable(failure(connecting)));
        claim(claimMeanwhile);
        QElapsedTimer timer;
        timer.start();
        QVERIFY2(awaitShown(comesBackWith, kReconnectTimeoutMs), qPrintable(failure(comesBackWith)));
        qInfo("Back after %lld ms", qint64(timer.elapsed()));
        const auto settled = settle();
        QVERIFY2(!settled || comesBackWith.matches(*settled), qPrintable(failure(comesBackWith)));
        QCOMPARE(streamOpenings(), openingsBefore + 1);
        QCOMPARE(openStreams(), 1);
    }

private Q_SLOTS:
    void initTestCase() {
        const QString failure = openBrowserSuite(m_devstack, AccountChooser::PicksTheDevelopmentAccount);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        signIn(m_devstack, m_client, m_output, m_home);
    }

    void connectedWithTheLoopbackAddress() {
        QVERIFY2(awaitShown(kLoopback, 30000), qPrintable(failure(kLoopback)));
        QCOMPARE(openStreams(), 1);
    }

    void followsTheReportedAddress_data() {
        QTest::addColumn<QJsonObject>("deviceStatus");
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("flag");
        const QString ip = QStringLiteral("ip");
        const QString location = QStringLiteral("location");
        QTest::newRow("location by id")
            << QJsonObject{{ip, kBerlin.ip}, {location, 2}} << kBerlin.location << kBerlin.flag;
        QTest::newRow("location from the address table")
            << QJsonObject{{ip, QStringLiteral("192.0.2.30")}} << QStringLiteral("Tbilisi, Georgia")
            << QStringLiteral("ge");
        QTest::newRow("no location") << QJsonObject{{ip, kAmsterdam.ip}, {location, QJsonValue()}}
                                     << QStringLiteral("none") << QStringLiteral("none");
    }

    void followsTheReportedAddress() {
        QFETCH(QJsonObject, deviceStatus);
        QFETCH(QString, location);
        QFETCH(QString, flag);
        settle();
        claim(deviceStatus);
        const Shown expected{kConnected, deviceStatus.value(QStringLiteral("ip")).toString(), location, flag};
        QVERIFY2(awaitShown(expected, kFollowTimeoutMs), qPrintable(failure(expected)));
    }

    void backToTheRealAddress() {
        settle();
        m_devstack.control("DELETE", QStringLiteral("streaming/device-status"));
        QVERIFY2(awaitShown(kLoopback, kFollowTimeoutMs), qPrintable(failure(kLoopback)));
    }

    void reconnectsAfterADrop() {
        settle();
        const qsizetype openings = streamOpenings();
        QCOMPARE(m_devstack.control("POST", QStringLiteral("streaming/drop"))
                     .object()
                     .value(QStringLiteral("dropped"))
                     .toInt(),
                 1);
        expectReconnection(openings, {{QStringLiteral("ip"), kBerlin.ip}, {QStringLiteral("location"), 2}},
                           kBerlin);
    }

    // A failure in place of the device status leaves the tab without an address, and the next status
    // brings it back, on the same connection.
    void serverExceptionClearsTheAddress() {
        settle();
        const qsizetype openings = streamOpenings();
        m_devstack.control("POST", QStringLiteral("streaming/push"),
                           pushOf(QStringLiteral("devices.deviceStatus"), serverException()));
        const Shown cleared{{}, QStringLiteral("none"), QStringLiteral("none"), {}};
        QVERIFY2(awaitShown(cleared, kFollowTimeoutMs), qPrintable(failure(cleared)));
        QTest::qWait(300); // a crash would follow at once
        QCOMPARE(m_client.state(), QProcess::Running);

        m_devstack.control("DELETE", QStringLiteral("streaming/device-status"));
        QVERIFY2(awaitShown(kLoopback, kFollowTimeoutMs), qPrintable(failure(kLoopback)));
        QCOMPARE(streamOpenings(), openings);
    }

    // A frame for an endpoint the client does not know ends the connection, and the client opens a
    // new one by itself.
    void unknownEndpointEndsTheConnection() {
        settle();
        const qsizetype start = m_output.size();
        const qsizetype openings = streamOpenings();
        m_devstack.control("POST", QStringLiteral("streaming/push"),
                           pushOf(QStringLiteral("nope.nothing"), serverException()));
        // The table places this address in Amsterdam.
        expectReconnection(openings, {{QStringLiteral("ip"), kAmsterdam.ip}}, kAmsterdam);
        QVERIFY2(m_output.mid(start).contains("Streaming connection ended: EndpointCallException: Endpoint "
                                              "nope.nothing was not found"),
                 m_output.mid(start).constData());
    }

    // Over the whole session: the streaming URL carries the session key, and neither it nor any
    // stored credential reached the log; no view failed either.
    void noCredentialOrViewErrorInTheLog() {
        settle();
        QVERIFY(m_output.contains("General tab:"));
        QVERIFY2(!m_output.contains("auth="), "a streaming URL in the log");
        const QStringList secrets = storedSecrets(m_home);
        QVERIFY2(!secrets.isEmpty(), "the client stored its session to look for");
        for (const QString &fragment : fragmentsOf(secrets))
            QVERIFY2(!m_output.contains(fragment.toUtf8()),
                     qPrintable(QStringLiteral("found %1 in the log").arg(fragment)));
        for (const QByteArray &line : m_output.split('\n'))
            QVERIFY2(!line.contains(".qml:"), line.constData());
    }

    void cleanupTestCase() {
        stop(m_client);
        stopBrowser(m_home);
        m_devstack.stopAll();
    }
};

QTEST_GUILESS_MAIN(TestE2ELiveConnection)
#include "tst_e2e_live_connection.moc"
