// Runs the real Dev_Corvane against corvane-devstack, both on 127.0.0.1.
#include "e2e_stack.h"

#include <QJsonArray>
#include <QTest>
#include <csignal>

using namespace corvane::e2e;

// Each test slot launches the client binary as its own process with a fresh ClientHome, then reads
// the process's output and the requests that m_devstack recorded. m_devstack is started once in
// initTestCase and shared by every slot. Any slot that counts requests or depends on the
// devstack's answers resets it first, so state from earlier slots does not carry over.
class TestE2EStartup : public QObject {
    Q_OBJECT

    Devstack m_devstack;

    void startClient(QProcess &client, const ClientHome &home) {
        client.setProcessEnvironment(home.environment());
        // Merging stderr into stdout lets waitForOutput and readAll see every log line through one
        // channel, whichever stream the client writes it to.
        client.setProcessChannelMode(QProcess::MergedChannels);
        client.start(QStringLiteral(CORVANE_CLIENT_BINARY), {});
        QVERIFY(client.waitForStarted(10000));
    }

private Q_SLOTS:
    void initTestCase() {
        QString error;
        QVERIFY2(m_devstack.start(QStringLiteral(CORVANE_DEVSTACK_BINARY), &error), qPrintable(error));
    }

    void cleanupTestCase() { m_devstack.stopAll(); }

    void startsAndOffersANewerRelease() {
        // Reset so that the single appcast request counted below can only come from this run.
        m_devstack.control("POST", QStringLiteral("reset"));
        // For this platform: an item without one is for macOS.
        const QJsonObject release{{QStringLiteral("version"), QStringLiteral("2")},
                                  {QStringLiteral("shortVersionString"), QStringLiteral("1.1.0")},
                                  {QStringLiteral("title"), QStringLiteral("Corvane 1.1.0")},
                                  {QStringLiteral("os"), QStringLiteral("linux")}};
        // The expected line "Update available: 1.1.0 (2)" is built from this item's
        // shortVersionString and version.
        m_devstack.control("PUT", QStringLiteral("releases"),
                           {{QStringLiteral("releases"), QJsonArray{release}}});

        ClientHome home;
        QVERIFY(home.writeConfig(m_devstack.clientConfig()));
        QProcess client;
        startClient(client, home);
        QByteArray output;
        const bool offered = waitForOutput(client, output, "Update available: 1.1.0 (2)", 30000);
        // The client is stopped before the check, so a failing QVERIFY2, which returns from the
        // slot, does not leave the client running.
        stop(client);
        QVERIFY2(offered, output.constData());

        // indexOf gives -1 when a marker is missing, so this check needs both markers, with
        // "before" ahead of "after".
        const qsizetype before = output.indexOf("before update check");
        const qsizetype after = output.indexOf("after update check");
        QVERIFY2(before >= 0 && after > before, output.constData());

        const QJsonArray requests = m_devstack.requests({}, QStringLiteral("/updates/appcast.xml"));
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().toObject().value(QStringLiteral("method")).toString(),
                 QStringLiteral("GET"));
    }

    // The config names no devstack address, so no reset is needed. The test passes only if the
    // failed check is logged, start-up goes past the check, and the process is still running.
    void unreachableFeedDoesNotStopStartup() {
        ClientHome home;
        QVERIFY(
            home.writeConfig(QByteArrayLiteral("{\"updateFeedUrl\": \"http://127.0.0.1:9/appcast.xml\"}")));
        QProcess client;
        startClient(client, home);
        QByteArray output;
        QVERIFY2(waitForOutput(client, output, "Update check failed", 30000), output.constData());
        QVERIFY(output.contains("after update check"));
        QCOMPARE(client.state(), QProcess::Running);
        stop(client);
    }

    // Each row pairs a config.json body with the text that the client's error message must
    // contain.
    void malformedConfigurationStopsWithAClearMessage_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QByteArray>("fault");
        QTest::newRow("not JSON") << QByteArray("{\"backendHostUrl\": ") << QByteArray("not valid JSON");
        QTest::newRow("plain http to another computer")
            << QByteArray("{\"identityServerUrl\": \"http://id.example.org/\"}")
            << QByteArray("setting \"identityServerUrl\" must use https");
    }
    void malformedConfigurationStopsWithAClearMessage() {
        QFETCH(QByteArray, json);
        QFETCH(QByteArray, fault);
        ClientHome home;
        QVERIFY(home.writeConfig(json));
        QProcess client;
        startClient(client, home);
        // Waiting for the exit before readAll means the whole output is read, including the final
        // error line.
        QVERIFY(client.waitForFinished(20000));
        const QByteArray output = client.readAll();
        QCOMPARE(client.exitCode(), 1);
        QVERIFY2(output.contains("config.json") && output.contains(fault), output.constData());
        // The missing start-up marker shows that the process stopped before the update check
        // began.
        QVERIFY(!output.contains("before update check"));
    }

    // A damaged secret store must not keep the user from signing in again.
    void damagedSecretStoreLeadsToTheSignInPage() {
        m_devstack.control("POST", QStringLiteral("reset"));
        ClientHome home;
        QVERIFY(home.writeConfig(m_devstack.clientConfig()));
        const QString dir = home.dataDir() + QStringLiteral("/Corvane/Corvane");
        QVERIFY(QDir().mkpath(dir));
        QFile damaged(dir + QStringLiteral("/secrets.json"));
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        // The written text stops in the middle of a string value, so the file is not valid JSON.
        damaged.write("{\"session\": \"{\\\"access\\\": \\\"ey");
        damaged.close();

        QProcess client;
        startClient(client, home);
        QByteArray output;
        const bool signInShown = waitForOutput(client, output, "Page stack replaced by SignInRoute", 30000);
        stop(client);
        QVERIFY2(signInShown, output.constData());
        // The client is expected to move the unreadable file aside under the ".damaged" name and
        // still show the sign-in page.
        QVERIFY2(output.contains("secrets.json.damaged"), output.constData());
        QVERIFY(QFile::exists(dir + QStringLiteral("/secrets.json.damaged")));
        QVERIFY(!output.contains("cannot become ready"));
    }

    void stopsNormallyOnSignal_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
    }

    // A stopped client leaves its event loop, so its destructors (and a sanitizer's leak check) run.
    void stopsNormallyOnSignal() {
        QFETCH(int, signal);
        m_devstack.control("POST", QStringLiteral("reset"));
        ClientHome home;
        QVERIFY(home.writeConfig(m_devstack.clientConfig()));
        QProcess client;
        startClient(client, home);
        QByteArray output;
        const bool started = waitForOutput(client, output, "Page stack replaced by SignInRoute", 30000);
        // If the sign-in page never appears, the client is stopped here, because the QVERIFY2
        // below returns and would otherwise leave the process running.
        if (!started)
            stop(client);
        QVERIFY2(started, output.constData());

        ::kill(pid_t(client.processId()), signal);
        const bool ended = client.waitForFinished(20000);
        output += client.readAll();
        if (!ended)
            stop(client);
        QVERIFY2(ended, output.constData());
        // QProcess reports a process ended by an unhandled signal as CrashExit. NormalExit with
        // code 0 therefore means the client caught the signal and left its event loop.
        QCOMPARE(client.exitStatus(), QProcess::NormalExit);
        QCOMPARE(client.exitCode(), 0);
    }

    // Start-up failing before the event loop runs must still end the process, not leave a blank window.
    void failedStartupEndsTheProcess() {
        QProcess probe;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The offscreen platform lets the probe run without a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // A set QT_MESSAGE_PATTERN takes precedence over the probe's qSetMessagePattern, and that
        // would drop the "error: " prefix that the check below looks for.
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
        // Exit code 1 from the probe, together with the message about AppScopes, shows that the
        // clashing registration failed start-up and that the process still ended.
        QCOMPARE(probe.exitCode(), 1);
        QVERIFY2(output.contains("error: Start-up failed: ") &&
                     output.contains("AppScopes is already registered"),
                 output.constData());
    }
};

QTEST_GUILESS_MAIN(TestE2EStartup)
#include "tst_e2e_startup.moc"
