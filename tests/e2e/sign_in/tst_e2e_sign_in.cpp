// The first journey end to end: the real Dev_Corvane signs in through the real browser (headless
// chromium) against corvane-devstack, all on 127.0.0.1, on a virtual X display.
#include "e2e_sign_in.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

using namespace corvane::e2e;

namespace {

// Reads the output until `needle` appears `count` times, the process ends or time runs out.
bool waitForCount(QProcess &process, QByteArray &output, const QByteArray &needle, int count, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (output.count(needle) < count && timer.elapsed() < timeoutMs) {
        process.waitForReadyRead(200);
        output += process.readAll();
        if (process.state() == QProcess::NotRunning)
            break;
    }
    return output.count(needle) >= count;
}

} // namespace

class TestE2ESignIn : public QObject {
    Q_OBJECT

    Devstack m_devstack;
    QByteArray m_clientLogs;
    QStringList m_secrets;

    void finish(QProcess &client, QByteArray &output, const ClientHome &home) {
        stop(client);
        output += client.readAll();
        m_clientLogs += output;
        stopBrowser(home);
        m_secrets << storedSecrets(home);
    }

private Q_SLOTS:
    void initTestCase() {
        const QString failure = openBrowserSuite(m_devstack);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    void init() {
        m_devstack.control("POST", QStringLiteral("reset"));
        m_devstack.control("POST", QStringLiteral("google/auto-choose"),
                           {{QStringLiteral("account"), kDevelopmentAccount}});
    }

    // Sign in, then restart: the stored session takes the employee straight to the signed-in pages.
    void signInAndStaySignedIn() {
        ClientHome home;
        QProcess client;
        QByteArray output;
        signIn(m_devstack, client, output, home);
        finish(client, output, home);

        const QJsonObject secrets = home.secrets();
        const QJsonObject session =
            QJsonDocument::fromJson(secrets.value(QStringLiteral("session")).toString().toUtf8()).object();
        QVERIFY(!session.value(QStringLiteral("access")).toString().isEmpty());
        QVERIFY(!session.value(QStringLiteral("refresh")).toString().isEmpty());
        const QByteArray preferences = home.preferencesText();
        QVERIFY2(preferences.contains("isAuthorized=true"), preferences.constData());
        QVERIFY2(preferences.contains("kovac") || preferences.contains("Kova"), preferences.constData());
        // No credential in the plain file.
        for (const QString &fragment : fragmentsOf({session.value(QStringLiteral("access")).toString()}))
            QVERIFY2(!preferences.contains(fragment.toUtf8()), qPrintable(fragment));
        QCOMPARE(m_devstack.requestCount(QStringLiteral("backend"), QStringLiteral("/authorization.login")),
                 1);
        QCOMPARE(m_devstack.requestCount(QStringLiteral("backend"), QStringLiteral("/employee.me")), 1);

        QProcess again;
        QByteArray second;
        startClient(again, home);
        const bool home_ = waitForOutput(again, second, kHomePage, 30000);
        finish(again, second, home);
        QVERIFY2(home_, second.constData());
        QVERIFY2(!second.contains("SignInRoute"), second.constData());
        QCOMPARE(m_devstack.requestCount(QStringLiteral("backend"), QStringLiteral("/authorization.login")),
                 1);
    }

    // Logout through the header's menu: the sign-in page replaces the home page, the backend hears of
    // it and the secret store is left empty.
    void logOutThroughTheHeaderMenu() {
        ClientHome home;
        QProcess client;
        QByteArray output;
        signIn(m_devstack, client, output, home);
        QVERIFY(!home.secrets().isEmpty());

        const bool loggingOut = logOutThroughHeaderMenu(client, output);
        QVERIFY2(loggingOut, output.constData());
        const bool signedOut = waitForCount(client, output, kSignInPage, 2, 30000);
        QTest::qWait(1000); // the background end of the session has its turn
        finish(client, output, home);
        QVERIFY2(signedOut, output.constData());
        QCOMPARE(home.secrets(), QJsonObject());
        QVERIFY2(!home.preferencesText().contains("isAuthorized=true"), home.preferencesText().constData());
        QCOMPARE(m_devstack.requestCount(QStringLiteral("backend"), QStringLiteral("/authorization.logout")),
                 1);
    }

    // An access token near its end is renewed at start, and the new pair replaces the old one.
    void shortLivedSessionIsRefreshedAtStart() {
        m_devstack.control("PUT", QStringLiteral("token-lifetimes"), {{QStringLiteral("backendAccess"), 2}});
        ClientHome home;
        QProcess client;
        QByteArray output;
        signIn(m_devstack, client, output, home);
        finish(client, output, home);
        const QString before = home.secrets().value(QStringLiteral("session")).toString();
        QVERIFY(!before.isEmpty());

        QTest::qWait(2500); // the access token has run out; the refresh token has not
        QProcess again;
        QByteArray second;
        startClient(again, home);
        const bool reachedHome = waitForOutput(again, second, kHomePage, 30000);
        finish(again, second, home);
        QVERIFY2(reachedHome, second.constData());
        QCOMPARE(
            m_devstack.requestCount(QStringLiteral("backend"), QStringLiteral("/authorization.refreshToken")),
            1);
        const QString after = home.secrets().value(QStringLiteral("session")).toString();
        QVERIFY(!after.isEmpty());
        QVERIFY(after != before);
    }

    // The identity server refuses the exchange: one error pop-up, the sign-in page stays, nothing stored.
    void refusedExchangeShowsOneErrorPopup() {
        m_devstack.control("POST", QStringLiteral("failures"),
                           {{QStringLiteral("server"), QStringLiteral("identity")},
                            {QStringLiteral("path"),
                             QStringLiteral("/auth/realms/brasko-group/protocol/openid-connect/token")},
                            {QStringLiteral("status"), 400},
                            {QStringLiteral("body"), QStringLiteral("{\"error\":\"invalid_grant\"}")},
                            {QStringLiteral("contentType"), QStringLiteral("application/json")},
                            {QStringLiteral("times"), 1}});
        ClientHome home;
        QVERIFY(home.writeConfig(m_devstack.clientConfig()));
        QVERIFY(installBrowser(home));
        QProcess client;
        QByteArray output;
        startClient(client, home);
        QVERIFY2(waitForOutput(client, output, kSignInPage, 30000), output.constData());
        QVERIFY2(pressSignIn(client, output), output.constData());
        const bool failed = waitForOutput(client, output, "Sign-in failed", kSignInTimeoutMs);
        QTest::qWait(500); // anything that would follow the failure has its turn
        finish(client, output, home);
        QVERIFY2(failed, output.constData());
        QCOMPARE(output.count("Pop-up shown: popupNotification.title.error"), 1);
        QVERIFY2(output.contains("Sign-in failed: AppException"), output.constData());
        QVERIFY(!output.contains("HomeRoute"));
        QVERIFY(
            m_devstack.requests(QStringLiteral("backend"), QStringLiteral("/authorization.login")).isEmpty());
        QVERIFY(!home.secrets().contains(QStringLiteral("session")));
    }

    // Across every run above: no token, secret or authorization code reached a log line.
    void noCredentialInAnyLog() {
        QVERIFY(!m_clientLogs.isEmpty());
        const QByteArray logs = m_clientLogs + m_devstack.log();
        QStringList values = m_secrets;
        values.removeAll(QString());
        QVERIFY2(!values.isEmpty(), "the runs stored credentials to look for");
        QFile development(QStringLiteral(CORVANE_DEVELOPMENT_CONFIG));
        QVERIFY(development.open(QIODevice::ReadOnly));
        const QString clientSecret = QJsonDocument::fromJson(development.readAll())
                                         .object()
                                         .value(QStringLiteral("identityClientSecret"))
                                         .toString();
        QVERIFY(!clientSecret.isEmpty());
        values << clientSecret;
        for (const QString &fragment : fragmentsOf(values))
            QVERIFY2(!logs.contains(fragment.toUtf8()),
                     qPrintable(QStringLiteral("found %1 in a log").arg(fragment)));
        static const QRegularExpression redirect(
            QStringLiteral("(access_token|id_token|code|subject_token)="));
        QVERIFY2(!redirect.match(QString::fromUtf8(logs)).hasMatch(), "a redirect or token field in a log");
    }

    // The views behind every run above loaded and ran without a script error.
    void noViewErrorInAnyLog() {
        QVERIFY(!m_clientLogs.isEmpty());
        for (const QByteArray &line : m_clientLogs.split('\n'))
            QVERIFY2(!line.contains(".qml:"), line.constData());
    }

    void cleanupTestCase() { m_devstack.stopAll(); }
};

QTEST_GUILESS_MAIN(TestE2ESignIn)
#include "tst_e2e_sign_in.moc"
