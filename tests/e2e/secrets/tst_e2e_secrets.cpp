// Credentials end to end: one employee signs in through the browser, the session is renewed, the
// streaming connection comes up and the employee logs out, every corvane category logging at debug
// level. Afterwards no token, code, client secret or code verifier may be found in a log line, in the
// plain preferences file or on the command line of a process started meanwhile.
#include "e2e_sign_in.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QJsonArray>
#include <QSet>
#include <QStandardPaths>
#include <QTest>
#include <unistd.h>

using namespace corvane::e2e;

namespace {

constexpr int kVerifierLength = 64;

// The command lines of this user's processes now running, one line each.
QSet<QByteArray> commandLines() {
    QSet<QByteArray> lines;
    const QString uid = QString::number(::getuid());
    QDirIterator processes(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (processes.hasNext()) {
        const QString dir = processes.next();
        bool isPid = false;
        processes.fileName().toInt(&isPid);
        if (!isPid || QFileInfo(dir).ownerId() != uid.toUInt())
            continue;
        QFile file(dir + QStringLiteral("/cmdline"));
        if (file.open(QIODevice::ReadOnly))
            lines.insert(file.readAll().replace('\0', ' '));
    }
    return lines;
}

// Reads the output until it holds `needle`, noting the command lines of the processes seen meanwhile.
bool waitWatching(QProcess &process, QByteArray &output, const QByteArray &needle, int timeoutMs,
                  QSet<QByteArray> &seen) {
    QElapsedTimer timer;
    timer.start();
    while (!output.contains(needle) && timer.elapsed() < timeoutMs &&
           process.state() != QProcess::NotRunning) {
        seen.unite(commandLines());
        process.waitForReadyRead(100);
        output += process.readAll();
    }
    output += process.readAll();
    return output.contains(needle);
}

bool isBase64Url(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// A code verifier is never shown to the stand-ins, only its challenge: so every run of verifier length
// in `text` is hashed and compared with the challenges the identity provider was sent.
QByteArray verifierIn(const QByteArray &text, const QSet<QByteArray> &challenges) {
    qsizetype start = 0;
    while (start < text.size()) {
        while (start < text.size() && !isBase64Url(text.at(start)))
            ++start;
        qsizetype end = start;
        while (end < text.size() && isBase64Url(text.at(end)))
            ++end;
        for (qsizetype i = start; i + kVerifierLength <= end; ++i) {
            const QByteArray candidate = text.mid(i, kVerifierLength);
            const QByteArray challenge =
                QCryptographicHash::hash(candidate, QCryptographicHash::Sha256)
                    .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
            if (challenges.contains(challenge))
                return candidate;
        }
        start = end;
    }
    return {};
}

} // namespace

class TestE2ESecrets : public QObject {
    Q_OBJECT

    Devstack m_devstack;

    // Every credential the stand-ins handed out, by kind.
    QMultiHash<QString, QString> credentials() {
        QMultiHash<QString, QString> byKind;
        const QJsonArray list = m_devstack.control("GET", QStringLiteral("credentials"))
                                    .object()
                                    .value(QStringLiteral("credentials"))
                                    .toArray();
        for (const QJsonValue &entry : list)
            byKind.insert(entry[QStringLiteral("kind")].toString(),
                          entry[QStringLiteral("value")].toString());
        return byKind;
    }

private Q_SLOTS:
    void initTestCase() {
        // Inherited by every process started below: the client and the devstack log all they can.
        qputenv("QT_LOGGING_RULES", "corvane.*.debug=true");
        const QString failure = openBrowserSuite(m_devstack);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    void signInRefreshStreamAndLogOutLeaveNoCredential() {
        m_devstack.control("POST", QStringLiteral("reset"));
        m_devstack.control("POST", QStringLiteral("google/auto-choose"),
                           {{QStringLiteral("account"), kDevelopmentAccount}});
        // The backend's access token runs out quickly, so the next start renews the session.
        m_devstack.control("PUT", QStringLiteral("token-lifetimes"), {{QStringLiteral("backendAccess"), 2}});

        ClientHome home;
        QSet<QByteArray> processes;
        QStringList stored;
        QByteArray logs;
        QByteArray preferences;

        // Sign-in, through the browser, until the streaming connection is up.
        QProcess client;
        QByteArray output;
        QVERIFY(home.isValid());
        QVERIFY(home.writeConfig(m_devstack.clientConfig()));
        QVERIFY(installBrowser(home));
        startClient(client, home);
        QVERIFY2(waitForOutput(client, output, kSignInPage, 30000), output.constData());
        QVERIFY2(pressSignIn(client, output), output.constData());
        const bool signedIn = waitWatching(client, output, kHomePage, kSignInTimeoutMs, processes);
        const bool streaming =
            signedIn && waitWatching(client, output, "Streaming connection is up", 30000, processes);
        stored << storedSecrets(home);
        preferences += home.preferencesText();
        stop(client);
        logs += output + client.readAll();
        stopBrowser(home);
        QVERIFY2(signedIn && streaming, output.constData());
        QVERIFY2(preferences.contains("isAuthorized=true"), preferences.constData());

        // A second start once the access token has run out: the session is renewed and streams again.
        QTest::qWait(2500);
        QProcess again;
        QByteArray second;
        startClient(again, home);
        const bool renewed = waitWatching(again, second, "Streaming connection is up", 30000, processes);
        QVERIFY2(renewed, second.constData());
        QCOMPARE(
            m_devstack.requestCount(QStringLiteral("backend"), QStringLiteral("/authorization.refreshToken")),
            1);
        stored << storedSecrets(home);
        preferences += home.preferencesText();

        // Logout through the header's menu.
        const bool loggingOut = logOutThroughHeaderMenu(again, second);
        const bool signedOut = loggingOut && waitForOutput(again, second, kSignInPage, 30000);
        QTest::qWait(1000); // the background end of the session has its turn
        preferences += home.preferencesText();
        stop(again);
        logs += second + again.readAll();
        QVERIFY2(signedOut, second.constData());
        QCOMPARE(m_devstack.requestCount(QStringLiteral("backend"), QStringLiteral("/authorization.logout")),
                 1);

        // The debug categories were on, or the search below would prove little.
        QVERIFY2(logs.contains("POST http://127.0.0.1"), "no debug line of the HTTP category");
        logs += m_devstack.log();
        QFile commands(home.path(QStringLiteral("browser-commands.log")));
        QVERIFY(commands.open(QIODevice::ReadOnly));
        const QByteArray browserCommands = commands.readAll();
        QVERIFY2(browserCommands.contains("/corvane-pages/sign-in-"), browserCommands.constData());
        QByteArray commandText = browserCommands;
        for (const QByteArray &line : std::as_const(processes))
            commandText += line + '\n';

        // What to look for: all the stand-ins issued, what the client stored and its client secret.
        const QMultiHash<QString, QString> issued = credentials();
        for (const char *kind : {"googleAccess", "googleId", "authorizationCode", "identityAccess",
                                 "identityRefresh", "backendBearer", "backendRefresh"})
            QVERIFY2(issued.contains(QLatin1String(kind)), kind);
        QStringList values = stored;
        for (auto it = issued.cbegin(); it != issued.cend(); ++it) {
            if (it.key() != QLatin1String("codeChallenge"))
                values << it.value();
        }
        QFile development(QStringLiteral(CORVANE_DEVELOPMENT_CONFIG));
        QVERIFY(development.open(QIODevice::ReadOnly));
        const QString clientSecret = QJsonDocument::fromJson(development.readAll())
                                         .object()
                                         .value(QStringLiteral("identityClientSecret"))
                                         .toString();
        QVERIFY(!clientSecret.isEmpty());
        values << clientSecret;
        values.removeAll(QString());

        const std::pair<const char *, QByteArray> places[] = {
            {"a log line", logs}, {"the plain preferences", preferences}, {"a command line", commandText}};
        const QStringList fragments = fragmentsOf(values);
        QSet<QByteArray> challenges;
        for (const QString &challenge : issued.values(QStringLiteral("codeChallenge")))
            challenges.insert(challenge.toLatin1());
        QVERIFY(!challenges.isEmpty());
        for (const auto &[place, text] : places) {
            for (const QString &fragment : fragments) {
                const qsizetype at = text.indexOf(fragment.toUtf8());
                QVERIFY2(at < 0, qPrintable(QStringLiteral("%1 holds %2: %3")
                                                .arg(QLatin1String(place), fragment,
                                                     QString::fromUtf8(text.mid(qMax(0, at - 80), 200)))));
            }
            const QByteArray verifier = verifierIn(text, challenges);
            QVERIFY2(verifier.isEmpty(),
                     qPrintable(QStringLiteral("%1 holds the code verifier %2")
                                    .arg(QLatin1String(place), QString::fromLatin1(verifier))));
        }
    }

    void cleanupTestCase() { m_devstack.stopAll(); }
};

QTEST_GUILESS_MAIN(TestE2ESecrets)
#include "tst_e2e_secrets.moc"
