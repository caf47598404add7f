// The General tab's "why offline" line end to end: the real Dev_Corvane, signed in against
// corvane-devstack, while the devstack's control interface breaks one layer per row. Each row says
// which lines the tab must show, in order, before it is all well again.
#include "e2e_sign_in.h"

#include <QStandardPaths>
#include <QTest>

using namespace corvane::e2e;

namespace {

const QByteArray kWhy = "General tab, why offline: ";
const QByteArray kStreamUp = "Streaming connection is up";
constexpr int kRouteTimeoutMs = 30000;
// Long enough for a retry, 5 s after the loss, to meet the closed port.
constexpr int kOutageMs = 8000;

QByteArray why(const char *reason) {
    return kWhy + (qstrcmp(reason, "none") == 0 ? QByteArray("none")
                                                : QByteArray("generalScreen.whyOffline.") + reason);
}

bool writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The lines of a client's log that tell what happened, for a failure's message.
QByteArray story(const QByteArray &output) {
    QByteArray lines;
    for (const QByteArray &line : output.split('\n')) {
        if (line.contains("Streaming") || line.contains("General tab") || line.contains("network") ||
            line.contains("Page stack"))
            lines += line + '\n';
    }
    return lines.right(6000);
}

} // namespace

class TestE2EWhyOffline : public QObject {
    Q_OBJECT

    Devstack m_devstack;
    ClientHome m_home;
    QProcess m_client;
    QByteArray m_output;

    // Reads the client's output until `needle` occurs at or after `from`; its index, or -1.
    qsizetype awaitFrom(const QByteArray &needle, qsizetype from, int timeoutMs) {
        QElapsedTimer timer;
        timer.start();
        while (m_output.indexOf(needle, from) < 0 && timer.elapsed() < timeoutMs &&
               m_client.state() == QProcess::Running) {
            m_client.waitForReadyRead(200);
            m_output += m_client.readAll();
        }
        return m_output.indexOf(needle, from);
    }

    void control(const QByteArray &verb, const QString &path, const QJsonObject &body = {}) {
        m_devstack.control(verb, path, body);
    }

private Q_SLOTS:
    void initTestCase() {
        const QString failure = openBrowserSuite(m_devstack, AccountChooser::PicksTheDevelopmentAccount);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));

        QVERIFY(m_home.isValid());
        QJsonObject config = m_devstack.clientConfig();
        config.insert(QStringLiteral("developmentSerialNumber"), QStringLiteral("CVDEV-WHY-OFFLINE"));
        QVERIFY(m_home.writeConfig(config));
        QVERIFY(installBrowser(m_home));
        QVERIFY(writeFile(m_home.path(QStringLiteral("network")), "ethernet\n"));

        QProcessEnvironment env = m_home.environment(true);
        env.insert(QStringLiteral("BROWSER"), m_home.path(QStringLiteral("browser.sh")));
        env.insert(QStringLiteral("CORVANE_CONNECTIVITY_FILE"), m_home.path(QStringLiteral("network")));
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("corvane.bloc.debug=true"));
        m_client.setProcessEnvironment(env);
        m_client.setProcessChannelMode(QProcess::MergedChannels);
        m_client.start(QStringLiteral(CORVANE_CLIENT_BINARY), {});
        QVERIFY(m_client.waitForStarted(10000));
        QVERIFY2(waitForOutput(m_client, m_output, kSignInPage, kRouteTimeoutMs), m_output.constData());
        QVERIFY2(pressSignIn(m_client, m_output), m_output.constData());
        QVERIFY2(waitForOutput(m_client, m_output, kHomePage, kSignInTimeoutMs), story(m_output).constData());
        QVERIFY2(awaitFrom(kStreamUp, 0, kRouteTimeoutMs) >= 0, story(m_output).constData());
        // Settled: connected with the device's status, and no line under it (the line is logged when
        // it changes, and it said none while connecting already).
        QVERIFY2(awaitFrom("General tab: generalScreen.connectedToTheServer, ip 127.0.0.1",
                           m_output.indexOf(kStreamUp), kRouteTimeoutMs) >= 0,
                 story(m_output).constData());
        QVERIFY2(m_output.lastIndexOf(kWhy) < 0 ||
                     m_output.lastIndexOf(kWhy) == m_output.lastIndexOf(why("none")),
                 story(m_output).constData());
    }

    void cleanupTestCase() {
        stop(m_client);
        stopBrowser(m_home);
        m_devstack.stopAll();
    }

    void init() {
        control("DELETE", QStringLiteral("failures"));
        control("POST", QStringLiteral("streaming/pings"), {{QStringLiteral("answer"), true}});
    }

    // Rows run in order on one signed-in client; each starts and ends with all well.
    void namesTheLayerAtFault_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("no network") << QStringLiteral("network") << QStringList{QStringLiteral("noNetwork")};
        QTest::newRow("backend gone")
            << QStringLiteral("outage")
            << QStringList{QStringLiteral("serverClosed"), QStringLiteral("serverRefused")};
        // The devstack sends the device status on every new stream unasked, and any first message brings
        // the stream up: unanswered pings alone keep nobody offline, so the line goes once reconnected.
        QTest::newRow("pings not answered")
            << QStringLiteral("pings") << QStringList{QStringLiteral("serverClosed")};
        QTest::newRow("session refused with 401")
            << QStringLiteral("401")
            << QStringList{QStringLiteral("serverClosed"), QStringLiteral("authenticationRefused")};
        QTest::newRow("the backend's error instead of the status")
            << QStringLiteral("server exception") << QStringList{QStringLiteral("serverError")};
    }
    void namesTheLayerAtFault() {
        QFETCH(QString, fault);
        QFETCH(QStringList, lines);
        QVERIFY2(m_client.state() == QProcess::Running, "the client has gone");
        qsizetype from = m_output.size();
        const QString network = m_home.path(QStringLiteral("network"));

        if (fault == QLatin1String("network")) {
            QVERIFY(writeFile(network, "none\n"));
        } else if (fault == QLatin1String("outage")) {
            control("POST", QStringLiteral("outage"), {{QStringLiteral("ms"), kOutageMs}});
        } else if (fault == QLatin1String("pings")) {
            control("POST", QStringLiteral("streaming/pings"), {{QStringLiteral("answer"), false}});
            control("POST", QStringLiteral("streaming/drop"));
        } else if (fault == QLatin1String("401")) {
            control("POST", QStringLiteral("failures"),
                    {{QStringLiteral("server"), QStringLiteral("backend")},
                     {QStringLiteral("path"), QStringLiteral("/websocket")},
                     {QStringLiteral("status"), 401},
                     {QStringLiteral("body"), QStringLiteral("Unauthorized")},
                     {QStringLiteral("times"), 2}});
            control("POST", QStringLiteral("streaming/drop"));
        } else if (fault == QLatin1String("server exception")) {
            const QJsonObject exception{
                {QStringLiteral("className"), QStringLiteral("ServerException")},
                {QStringLiteral("data"),
                 QJsonObject{{QStringLiteral("message"), QStringLiteral("device session not found")},
                             {QStringLiteral("errorType"), 0}}}};
            control("POST", QStringLiteral("streaming/push"),
                    {{QStringLiteral("message"),
                      QJsonObject{{QStringLiteral("endpoint"), QStringLiteral("devices.deviceStatus")},
                                  {QStringLiteral("object"), exception}}}});
        }

        for (const QString &line : lines) {
            const qsizetype at = awaitFrom(why(qPrintable(line)), from, kRouteTimeoutMs);
            const QByteArray missing = "no " + why(qPrintable(line)) + '\n' + story(m_output.mid(from));
            QVERIFY2(at >= 0, missing.constData());
            from = at;
        }

        // Put right, the line goes away once the stream is up again with the device's status (and, for
        // the network, already while it reconnects).
        if (fault == QLatin1String("network"))
            QVERIFY(writeFile(network, "wifi\n"));
        else if (fault == QLatin1String("server exception"))
            control("POST", QStringLiteral("streaming/drop"));
        const qsizetype up = awaitFrom(kStreamUp, from, kRouteTimeoutMs);
        QVERIFY2(up >= 0, story(m_output.mid(from)).constData());
        // The network's line went while reconnecting; the others go with the device's status.
        const qsizetype goneFrom = fault == QLatin1String("network") ? from : up;
        QVERIFY2(awaitFrom(why("none"), goneFrom, kRouteTimeoutMs) >= 0,
                 story(m_output.mid(from)).constData());
        QVERIFY2(awaitFrom("General tab: generalScreen.connectedToTheServer", up, kRouteTimeoutMs) >= 0,
                 story(m_output.mid(from)).constData());
        QCOMPARE(m_output.lastIndexOf(kWhy), m_output.lastIndexOf(why("none")));
    }
};

QTEST_MAIN(TestE2EWhyOffline)
#include "tst_e2e_why_offline.moc"
