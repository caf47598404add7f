// Runs the real Dev_Corvane against corvane-devstack, both on 127.0.0.1.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

QJsonDocument call(QNetworkAccessManager &network, const QByteArray &verb, const QUrl &url,
                   const QJsonObject &body = {}) {
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    QNetworkReply *reply = network.sendCustomRequest(request, verb, QJsonDocument(body).toJson());
    QSignalSpy finished(reply, &QNetworkReply::finished);
    if (!reply->isFinished())
        finished.wait(10000);
    const QByteArray data = reply->readAll();
    reply->deleteLater();
    return QJsonDocument::fromJson(data);
}

} // namespace

class TestE2EStartup : public QObject {
    Q_OBJECT

    QProcess m_devstack;
    QJsonObject m_ports;
    QNetworkAccessManager m_network;

    QUrl control(const QString &path) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/_control/%2")
                        .arg(m_ports.value(QStringLiteral("backend")).toInt())
                        .arg(path));
    }

    QString base(const char *server) const {
        return QStringLiteral("http://127.0.0.1:%1/").arg(m_ports.value(QLatin1String(server)).toInt());
    }

    // A per-user folder set whose config.json points the client at this devstack.
    void writeConfig(const QTemporaryDir &home, const QByteArray &override = {}) {
        const QString dir = home.filePath(QStringLiteral("config/Corvane/Corvane"));
        QVERIFY(QDir().mkpath(dir));
        QFile file(dir + QStringLiteral("/config.json"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        if (!override.isEmpty()) {
            file.write(override);
            return;
        }
        const QJsonObject config{
            {QStringLiteral("backendHostUrl"), base("backend")},
            {QStringLiteral("apiBaseUrl"), QString(base("backend") + QStringLiteral("api/"))},
            {QStringLiteral("identityServerUrl"), base("identity")},
            {QStringLiteral("updateFeedUrl"),
             QString(base("backend") + QStringLiteral("updates/appcast.xml"))},
            {QStringLiteral("googleAuthorizationUrl"),
             QString(base("google") + QStringLiteral("o/oauth2/v2/auth"))},
            {QStringLiteral("googleUserInfoUrl"),
             QString(base("google") + QStringLiteral("oauth2/v3/userinfo"))},
        };
        file.write(QJsonDocument(config).toJson());
    }

    void startClient(QProcess &client, const QTemporaryDir &home) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
        env.remove(QStringLiteral("QT_MESSAGE_PATTERN"));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")); // no desktop keyring in a test
        client.setProcessEnvironment(env);
        client.setProcessChannelMode(QProcess::MergedChannels);
        client.start(QStringLiteral(CORVANE_CLIENT_BINARY), {});
        QVERIFY(client.waitForStarted(10000));
    }

    static bool waitForOutput(QProcess &process, QByteArray &output, const QByteArray &needle,
                              int timeoutMs) {
        QElapsedTimer timer;
        timer.start();
        while (!output.contains(needle) && timer.elapsed() < timeoutMs) {
            process.waitForReadyRead(200);
            output += process.readAll();
            if (process.state() == QProcess::NotRunning)
                break;
        }
        output += process.readAll();
        return output.contains(needle);
    }

    static void stop(QProcess &process) {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

private Q_SLOTS:
    void initTestCase() {
        m_devstack.start(QStringLiteral(CORVANE_DEVSTACK_BINARY),
                         {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--print-ports")});
        QVERIFY(m_devstack.waitForStarted(10000));
        QByteArray line;
        QElapsedTimer timer;
        timer.start();
        while (!line.contains('\n') && timer.elapsed() < 15000) {
            m_devstack.waitForReadyRead(200);
            line += m_devstack.readAllStandardOutput();
        }
        m_ports = QJsonDocument::fromJson(line.left(line.indexOf('\n'))).object();
        QVERIFY2(m_ports.value(QStringLiteral("backend")).toInt() > 0, line.constData());
    }

    void cleanupTestCase() { stop(m_devstack); }

    void startsAndOffersANewerRelease() {
        call(m_network, "POST", control(QStringLiteral("reset")));
        const QJsonObject release{{QStringLiteral("version"), QStringLiteral("2")},
                                  {QStringLiteral("shortVersionString"), QStringLiteral("1.1.0")},
                                  {QStringLiteral("title"), QStringLiteral("Corvane 1.1.0")}};
        call(m_network, "PUT", control(QStringLiteral("releases")),
             {{QStringLiteral("releases"), QJsonArray{release}}});

        QTemporaryDir home;
        writeConfig(home);
        QProcess client;
        startClient(client, home);
        QByteArray output;
        const bool offered = waitForOutput(client, output, "Update available: 1.1.0 (2)", 30000);
        stop(client);
        QVERIFY2(offered, output.constData());

        const qsizetype before = output.indexOf("before update check");
        const qsizetype after = output.indexOf("after update check");
        QVERIFY2(before >= 0 && after > before, output.constData());

        const QJsonArray requests =
            call(m_network, "GET", control(QStringLiteral("requests?path=/updates/appcast.xml")))
                .object()
                .value(QStringLiteral("requests"))
                .toArray();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().toObject().value(QStringLiteral("method")).toString(),
                 QStringLiteral("GET"));
    }

    void unreachableFeedDoesNotStopStartup() {
        QTemporaryDir home;
        writeConfig(home, QByteArrayLiteral("{\"updateFeedUrl\": \"http://127.0.0.1:9/appcast.xml\"}"));
        QProcess client;
        startClient(client, home);
        QByteArray output;
        QVERIFY2(waitForOutput(client, output, "Update check failed", 30000), output.constData());
        QVERIFY(output.contains("after update check"));
        QCOMPARE(client.state(), QProcess::Running);
        stop(client);
    }

    void malformedConfigurationStopsWithAClearMessage() {
        QTemporaryDir home;
        writeConfig(home, QByteArrayLiteral("{\"backendHostUrl\": "));
        QProcess client;
        startClient(client, home);
        QVERIFY(client.waitForFinished(20000));
        const QByteArray output = client.readAll();
        QCOMPARE(client.exitCode(), 1);
        QVERIFY2(output.contains("config.json") && output.contains("not valid JSON"), output.constData());
        QVERIFY(!output.contains("before update check"));
    }

    // Start-up failing before the event loop runs must still end the process, not leave a blank window.
    void failedStartupEndsTheProcess() {
        QProcess probe;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.remove(QStringLiteral("QT_MESSAGE_PATTERN"));
        probe.setProcessEnvironment(env);
        probe.setProcessChannelMode(QProcess::MergedChannels);
        probe.start(QStringLiteral(CORVANE_STARTUP_FAILURE_PROBE), {});
        QVERIFY(probe.waitForStarted(10000));
        const bool ended = probe.waitForFinished(20000);
        const QByteArray output = probe.readAll();
        if (!ended)
            stop(probe);
        QVERIFY2(ended, output.constData());
        QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
        QCOMPARE(probe.exitCode(), 1);
        QVERIFY2(output.contains("error: Start-up failed: ") &&
                     output.contains("AppScopes is already registered"),
                 output.constData());
    }
};

QTEST_GUILESS_MAIN(TestE2EStartup)
#include "tst_e2e_startup.moc"
