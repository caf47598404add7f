// A client left running: one real Dev_Corvane against corvane-devstack, whose backend access tokens
// live 20 s and which refuses them once they have run out, as a real backend does. The session renews
// itself, the stream comes back with the new pair, a sleep (the client's wall clock jumping while its
// timers stand still) is followed by a renewal, a revoked session ends with a pop-up, and a double click
// on "Log out" leaves a client that signs in again.
#include "e2e_sign_in.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QTest>

using namespace corvane::e2e;

namespace {

const QString kTokenPath = QStringLiteral("/auth/realms/brasko-group/protocol/openid-connect/token");
const QString kBackendRefresh = QStringLiteral("/authorization.refreshToken");
const QByteArray kRenewed = "Session renewed";
const QByteArray kConnected = "General tab: generalScreen.connectedToTheServer";
const QByteArray kSessionEnded = "Pop-up message: Your session has ended. Please sign in again.";
const QString kFakeTime = QStringLiteral("/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1");
constexpr qint64 kSleepSeconds = 2 * 3600;

// The stored session's access token, empty when there is none.
QString storedAccess(const ClientHome &home) {
    const QJsonObject session =
        QJsonDocument::fromJson(home.secrets().value(QStringLiteral("session")).toString().toUtf8()).object();
    return session.value(QStringLiteral("access")).toString();
}

} // namespace

class TestE2ESession : public QObject {
    Q_OBJECT

    Devstack m_devstack;
    ClientHome m_home;
    QProcess m_client;
    QByteArray m_output;
    QElapsedTimer m_signedInAt;
    bool m_clockCanJump = false;
    bool m_dumped = false;

    QString clockFile() const { return m_home.path(QStringLiteral("faketime")); }

    bool setClientClock(qint64 offsetSeconds) {
        QFile file(clockFile());
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
               file.write(QByteArray("+") + QByteArray::number(offsetSeconds) + '\n') > 0;
    }

    void startClient() {
        QProcessEnvironment env = m_home.environment(true);
        env.insert(QStringLiteral("BROWSER"), m_home.path(QStringLiteral("browser.sh")));
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("corvane.popups.debug=true"));
        if (m_clockCanJump) {
            // Only the wall clock moves: timers run on the monotonic clock, which stands still across a
            // real sleep as well.
            env.insert(QStringLiteral("LD_PRELOAD"), kFakeTime);
            env.insert(QStringLiteral("FAKETIME_TIMESTAMP_FILE"), clockFile());
            env.insert(QStringLiteral("FAKETIME_NO_CACHE"), QStringLiteral("1"));
            env.insert(QStringLiteral("FAKETIME_DONT_FAKE_MONOTONIC"), QStringLiteral("1"));
        }
        m_client.setProcessEnvironment(env);
        m_client.setProcessChannelMode(QProcess::MergedChannels);
        m_client.start(QStringLiteral(CORVANE_CLIENT_BINARY), {});
        QVERIFY(m_client.waitForStarted(10000));
    }

    // Reads the client's output until `needle` occurs more often than `before`.
    bool awaitMore(const QByteArray &needle, qsizetype before, int timeoutMs) {
        QElapsedTimer timer;
        timer.start();
        while (m_output.count(needle) <= before && timer.elapsed() < timeoutMs &&
               m_client.state() == QProcess::Running) {
            m_client.waitForReadyRead(200);
            m_output += m_client.readAll();
        }
        return m_output.count(needle) > before;
    }

    void setLifetimes(int backendAccess) {
        m_devstack.control("PUT", QStringLiteral("token-lifetimes"),
                           {{QStringLiteral("backendAccess"), backendAccess},
                            {QStringLiteral("backendRefresh"), 86400},
                            {QStringLiteral("identityAccess"), 300},
                            {QStringLiteral("identityRefresh"), 86400}});
    }

    // From the sign-in page to the home page, through the browser. The page may still be loading when
    // its route is logged: pressed until this flow has started.
    void signInFromTheSignInPage() {
        // A headless browser still running with the profile would take the new page and never show it.
        stopBrowser(m_home);
        const QByteArray started = "Google sign-in: waiting for the browser";
        const qsizetype flows = m_output.count(started);
        const qsizetype homes = m_output.count(kHomePage);
        bool pressed = false;
        for (int attempt = 0; attempt < 10 && !pressed; ++attempt) {
            QVERIFY(pressReturn());
            pressed = awaitMore(started, flows, 2000);
        }
        QVERIFY2(pressed, m_output.constData());
        QVERIFY2(awaitMore(kHomePage, homes, kSignInTimeoutMs), m_output.constData());
        m_signedInAt.start();
    }

    QByteArray since(qsizetype from) const { return m_output.mid(from); }

private Q_SLOTS:
    void initTestCase() {
        // The sanitizers' runtime must come first in a process; a preloaded clock cannot.
        m_clockCanJump = QFileInfo::exists(kFakeTime) && !qEnvironmentVariableIsSet("ASAN_OPTIONS");
        const QString failure = openBrowserSuite(m_devstack, AccountChooser::PicksTheDevelopmentAccount);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        setLifetimes(20);

        QVERIFY(m_home.isValid());
        QVERIFY(m_home.writeConfig(m_devstack.clientConfig()));
        QVERIFY(installBrowser(m_home));
        QVERIFY(setClientClock(0));
        startClient();
        QVERIFY2(waitForOutput(m_client, m_output, kSignInPage, 30000), m_output.constData());
        signInFromTheSignInPage();
        QVERIFY2(awaitMore(kConnected, 0, 30000), m_output.constData());
    }

    // The first pair is renewed before it runs out: once at the identity server, once at the backend,
    // and the new pair is what the store holds.
    void renewsBeforeTheAccessTokenRunsOut() {
        const QString first = storedAccess(m_home);
        QVERIFY(!first.isEmpty());
        const qsizetype identity = m_devstack.requestCount(QStringLiteral("identity"), kTokenPath);
        const qsizetype backend = m_devstack.requestCount(QStringLiteral("backend"), kBackendRefresh);
        QVERIFY2(awaitMore(kRenewed, 0, 30000), m_output.constData());
        QVERIFY2(m_signedInAt.elapsed() < 20000, "renewed only after the access token had run out");
        QCOMPARE(m_devstack.requestCount(QStringLiteral("identity"), kTokenPath), identity + 1);
        QCOMPARE(m_devstack.requestCount(QStringLiteral("backend"), kBackendRefresh), backend + 1);
        QTRY_VERIFY_WITH_TIMEOUT(!storedAccess(m_home).isEmpty() && storedAccess(m_home) != first, 5000);
    }

    // The stream opened with the first pair outlives it (a server checks the key at the handshake
    // only); dropped then, it comes back within 10 s with the pair stored now.
    void aDropAfterTheFirstPairRanOutReconnects() {
        while (m_signedInAt.elapsed() < 25000)
            QTest::qWait(200);
        m_output += m_client.readAll();
        const qsizetype connected = m_output.count(kConnected);
        const qsizetype from = m_output.size();
        QCOMPARE(m_devstack.control("POST", QStringLiteral("streaming/drop"))
                     .object()
                     .value(QStringLiteral("dropped"))
                     .toInt(),
                 1);
        QElapsedTimer timer;
        timer.start();
        QVERIFY2(awaitMore(kConnected, connected, 10000), since(from).constData());
        qInfo("Connected again after %lld ms", qint64(timer.elapsed()));
        QVERIFY2(!since(from).contains("did not accept this sign-in"), since(from).constData());
    }

    // The refresh tokens are revoked: the next renewal is refused, and the session ends clearly.
    void aRevokedSessionEndsWithAPopup() {
        const qsizetype from = m_output.size();
        const qsizetype signInPages = m_output.count(kSignInPage);
        QVERIFY(m_devstack.control("POST", QStringLiteral("refresh-tokens/revoke"))
                    .object()
                    .value(QStringLiteral("revoked"))
                    .toInt() > 0);
        QVERIFY2(awaitMore(kSignInPage, signInPages, 40000), since(from).constData());
        QVERIFY2(awaitMore(kSessionEnded, 0, 5000), since(from).constData());
        QCOMPARE(since(from).count("Pop-up shown:"), 1);
        QVERIFY2(!since(from).contains("Scope preAuth popped"), since(from).constData());
        QTRY_VERIFY_WITH_TIMEOUT(storedAccess(m_home).isEmpty(), 5000);
        QVERIFY(!m_home.preferencesText().contains("isAuthorized=true"));

        // The next sign-in works.
        signInFromTheSignInPage();
        QVERIFY(!storedAccess(m_home).isEmpty());
    }

    // "Log out" double-clicked: one logout, only the signed-in scope goes, and the sign-in that follows
    // reaches the home page.
    void aDoubleClickedLogOutLeavesAWorkingClient() {
        const qsizetype from = m_output.size();
        const qsizetype logouts =
            m_devstack.requestCount(QStringLiteral("backend"), QStringLiteral("/authorization.logout"));
        const qsizetype signInPages = m_output.count(kSignInPage);
        QVERIFY(logOutThroughHeaderMenu(m_client, m_output, 2));
        QVERIFY2(awaitMore(kSignInPage, signInPages, 10000), since(from).constData());
        QTest::qWait(1500);
        m_output += m_client.readAll();
        QCOMPARE(since(from).count("Scope auth popped"), 1);
        QVERIFY2(!since(from).contains("Scope preAuth popped"), since(from).constData());
        QCOMPARE(m_devstack.requestCount(QStringLiteral("backend"), QStringLiteral("/authorization.logout")),
                 logouts + 1);

        // Long-lived tokens from here on, so that only the sleep below brings a renewal.
        setLifetimes(3600);
        signInFromTheSignInPage();
        QVERIFY2(awaitMore(kConnected, m_output.count(kConnected), 30000), m_output.constData());
        QCOMPARE(since(from).count("Pop-up shown:"), 0);
    }

    // Two hours asleep: the wall clock jumps while the client's timers stood still. The renewal
    // follows within the keeper's check interval, and a stream dropped after it comes back.
    void aSleepIsFollowedByARenewal() {
        if (!m_clockCanJump)
            QSKIP("needs libfaketime preloaded into the client (package libfaketime; not under the "
                  "sanitizers)");
        const qsizetype renewals = m_output.count(kRenewed);
        const qsizetype from = m_output.size();
        const QString before = storedAccess(m_home);
        m_devstack.control("PUT", QStringLiteral("clock"),
                           {{QStringLiteral("offsetSeconds"), kSleepSeconds}});
        QVERIFY(setClientClock(kSleepSeconds));
        QVERIFY2(awaitMore(kRenewed, renewals, 40000), since(from).constData());
        QTRY_VERIFY_WITH_TIMEOUT(storedAccess(m_home) != before, 5000);

        const qsizetype connected = m_output.count(kConnected);
        m_devstack.control("POST", QStringLiteral("streaming/drop"));
        QVERIFY2(awaitMore(kConnected, connected, 10000), since(from).constData());
        QCOMPARE(since(from).count("Pop-up shown:"), 0);
        QVERIFY(!since(from).contains(kSignInPage));
    }

    void cleanup() {
        if (QTest::currentTestFailed() && !m_dumped) {
            // The whole story once: a failure message holds only its start.
            m_output += m_client.readAll();
            fprintf(stderr, "--- client output ---\n%s\n--- end of client output ---\n",
                    m_output.constData());
            m_dumped = true;
        }
    }

    void cleanupTestCase() {
        stop(m_client);
        stopBrowser(m_home);
        m_devstack.stopAll();
    }
};

QTEST_GUILESS_MAIN(TestE2ESession)
#include "tst_e2e_session.moc"
