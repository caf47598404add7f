// The fault matrix end to end: the real Dev_Corvane against corvane-devstack, whose control interface
// breaks one thing per row (an answer, a server, Google's redirect, the stored state). Each row says
// what the employee must see and what the store must hold afterwards.
#include "e2e_sign_in.h"

#include <QJsonArray>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTest>

using namespace corvane::e2e;

namespace {

const QByteArray kErrorPopup = "Pop-up shown: popupNotification.title.error";
const QByteArray kSessionEndedPopup = "Pop-up message: Your session has ended. Please sign in again.";
const QByteArray kStreamUp = "Streaming connection is up";
const QByteArray kConnected = "generalScreen.connectedToTheServer";
const QByteArray kConnecting = "generalScreen.connectingToTheServer";
const QByteArray kNoNetwork = "generalScreen.internetConnectionNone";
constexpr int kRouteTimeoutMs = 30000;
const QString kTokenPath = QStringLiteral("/auth/realms/brasko-group/protocol/openid-connect/token");

// What a row breaks before the client meets it.
struct Fault {
    enum Kind {
        None,
        Answer,         // `rule` goes to /_control/failures
        BackendDown,    // the client's backend address has nothing listening
        GoogleRedirect, // `detail` goes to /_control/google/redirect-fault
        NeverChoose,    // the account chooser waits for a click that never comes
        Outage,         // the backend goes away for a few seconds and comes back
    };
    Kind kind = None;
    QJsonObject rule{};
    QString detail{};
};

// Broken answers a server in front of any endpoint can give.
struct BrokenAnswer {
    const char *name;
    QJsonObject rule;
    // The pop-up's message when a screen shows this failure: the answer's own text for a refusal,
    // none when there is no answer to speak of.
    QString message;
};

const QString kBadGatewayPage = QStringLiteral(
    "<html><head><title>502 Bad Gateway</title></head><body><h1>Bad Gateway</h1></body></html>");

QList<BrokenAnswer> brokenAnswers(const QString &server, const QString &path) {
    const auto rule = [&](int status, const QJsonValue &body, const QString &contentType = {}) {
        QJsonObject object{{QStringLiteral("server"), server},
                           {QStringLiteral("path"), path},
                           {QStringLiteral("status"), status},
                           {QStringLiteral("body"), body}};
        if (!contentType.isEmpty())
            object.insert(QStringLiteral("contentType"), contentType);
        return object;
    };
    QJsonObject cut =
        rule(200, QStringLiteral(R"({"access": "eyJhbGciOiJIUzI1NiJ9.e30.c2ln", "refresh": "x"})"),
             QStringLiteral("application/json"));
    cut.insert(QStringLiteral("cut"), true);
    return {
        {"500", rule(500, QStringLiteral("Internal Server Error")), QStringLiteral("Internal Server Error")},
        {"401", rule(401, QStringLiteral("Unauthorized")), QStringLiteral("Unauthorized")},
        {"malformed JSON",
         rule(200, QStringLiteral(R"({"access": "eyJ", )"), QStringLiteral("application/json")), QString()},
        {"HTML error page", rule(502, kBadGatewayPage, QStringLiteral("text/html")), kBadGatewayPage},
        {"body cut short", cut, QString()},
    };
}

Fault answerFault(const QJsonObject &rule) {
    return {.kind = Fault::Answer, .rule = rule};
}

Fault identityFault(int status, const char *error) {
    return answerFault(
        {{QStringLiteral("server"), QStringLiteral("identity")},
         {QStringLiteral("path"), kTokenPath},
         {QStringLiteral("status"), status},
         {QStringLiteral("body"), QJsonObject{{QStringLiteral("error"), QLatin1String(error)}}}});
}

// A page of a server in front of the identity server, in place of its JSON answer.
Fault identityPage(int status) {
    return answerFault(
        {{QStringLiteral("server"), QStringLiteral("identity")},
         {QStringLiteral("path"), kTokenPath},
         {QStringLiteral("status"), status},
         {QStringLiteral("body"),
          QStringLiteral("<html><head><title>%1</title></head><body><h1>%1</h1></body></html>").arg(status)},
         {QStringLiteral("contentType"), QStringLiteral("text/html")}});
}

// The backend's own refusal of a refresh, as it writes it: its auth error's envelope.
Fault backendRefreshRefused() {
    return answerFault(
        {{QStringLiteral("server"), QStringLiteral("backend")},
         {QStringLiteral("path"), QStringLiteral("/authorization.refreshToken")},
         {QStringLiteral("status"), 401},
         {QStringLiteral("body"),
          QStringLiteral(
              R"({"className":"authorization.AuthException","data":{"message":)"
              R"("The identity refresh token is not valid: Token is not active","errorType":0}})")},
         {QStringLiteral("contentType"), QStringLiteral("application/json")}});
}

// The identity server takes the request and stays silent past the client's limit.
Fault silentIdentityServer() {
    return answerFault({{QStringLiteral("server"), QStringLiteral("identity")},
                        {QStringLiteral("path"), kTokenPath},
                        {QStringLiteral("delayMs"), 8000}});
}

// The stored files of a signed-in client, to start others from. The backend keeps one session per
// computer, so each kept session belongs to a computer of its own: its serial number.
struct Store {
    QByteArray secrets{};
    QByteArray preferences{};
    QString serialNumber = QStringLiteral("CVDEV-FAULTS");
};

QString secretsPath(const ClientHome &home) {
    return home.dataDir() + QStringLiteral("/Corvane/Corvane/secrets.json");
}
QString preferencesPath(const ClientHome &home) {
    return home.configDir() + QStringLiteral("/Corvane/Corvane.conf");
}

bool writeFile(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The stored session's two tokens, empty when there is none.
QPair<QString, QString> sessionOf(const ClientHome &home) {
    const QJsonObject session =
        QJsonDocument::fromJson(home.secrets().value(QStringLiteral("session")).toString().toUtf8()).object();
    return {session.value(QStringLiteral("access")).toString(),
            session.value(QStringLiteral("refresh")).toString()};
}

bool looksLikeJwt(const QString &token) {
    return token.count(QLatin1Char('.')) == 2 && token.size() > 20;
}

// A replacement for one "key=value" line of the preferences file; the line is added when missing.
[[maybe_unused]] QByteArray withPreference(QByteArray preferences, const QByteArray &key,
                                           const QByteArray &value) {
    QList<QByteArray> lines = preferences.split('\n');
    bool found = false;
    for (QByteArray &line : lines) {
        if (line.startsWith(QByteArray(key + '='))) {
            line = key + '=' + value;
            found = true;
        }
    }
    if (!found)
        lines.insert(1, key + '=' + value);
    return lines.join('\n');
}

[[maybe_unused]] QByteArray withSecret(const QByteArray &secrets, const QString &key,
                                       const QJsonValue &value) {
    QJsonObject object = QJsonDocument::fromJson(secrets).object();
    if (value.isUndefined())
        object.remove(key);
    else
        object.insert(key, value);
    return QJsonDocument(object).toJson();
}

// The lines of a client's log that tell what happened, for a failure's message (the whole log is
// longer than a message may be).
QByteArray story(const QByteArray &output) {
    QByteArray lines;
    for (const QByteArray &line : output.split('\n')) {
        if (line.contains("Pop-up") || line.contains("failed") || line.contains("Page stack") ||
            line.contains("Streaming") || line.contains("General tab") || line.contains("error") ||
            line.contains("Logging out"))
            lines += line + '\n';
    }
    return lines;
}

// Reads the client's output until `needle` occurs at or after `from`; its index, or -1.
qsizetype awaitIn(QProcess &client, QByteArray &output, const QByteArray &needle, qsizetype from,
                  int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (output.indexOf(needle, from) < 0 && timer.elapsed() < timeoutMs &&
           client.state() == QProcess::Running) {
        client.waitForReadyRead(200);
        output += client.readAll();
    }
    return output.indexOf(needle, from);
}

// The last `count` lines of a story: a flood would make the whole one unreadable.
QByteArray lastLines(const QByteArray &text, int count) {
    QList<QByteArray> lines = text.split('\n');
    if (lines.size() > count)
        lines = lines.mid(lines.size() - count);
    return lines.join('\n');
}

// A port of 127.0.0.1 with nothing listening on it.
int closedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

Q_DECLARE_METATYPE(Fault)
Q_DECLARE_METATYPE(Store)

class TestE2EFaults : public QObject {
    Q_OBJECT

    Devstack m_devstack;
    QJsonObject m_defaultLifetimes;
    // A session far from its end, and one whose access token has run out (so the next start renews it).
    Store m_fresh;
    Store m_due;

    // One client shared by the rows that need a signed-in client on the screen.
    std::unique_ptr<ClientHome> m_sharedHome;
    std::unique_ptr<QProcess> m_shared;
    QByteArray m_sharedOutput;

    QJsonObject clientConfig(const Fault &fault, const QString &serialNumber) const {
        QJsonObject config = m_devstack.clientConfig();
        config.insert(QStringLiteral("developmentSerialNumber"), serialNumber);
        // Short waits only for the rows about them, so they take seconds, not minutes. Every other row
        // keeps the client's own waits: on a busy machine a sign-in through the browser can take longer
        // than a short wait that stands in for a person who never chooses.
        // An altered state is refused without ending the wait (another local user could send one), so
        // that row too ends at the time limit.
        if (fault.kind == Fault::NeverChoose ||
            (fault.kind == Fault::GoogleRedirect && fault.detail == QLatin1String("state")))
            config.insert(QStringLiteral("googleSignInTimeoutSeconds"), 3);
        if (fault.kind == Fault::Answer && fault.rule.contains(QStringLiteral("delayMs")) &&
            fault.rule.value(QStringLiteral("server")).toString() == QLatin1String("identity"))
            config.insert(QStringLiteral("identityServerTimeoutSeconds"), 2);
        if (fault.kind == Fault::BackendDown) {
            const QString nowhere = QStringLiteral("http://127.0.0.1:%1/").arg(closedPort());
            config.insert(QStringLiteral("backendHostUrl"), nowhere);
            config.insert(QStringLiteral("apiBaseUrl"), QString(nowhere + QStringLiteral("api/")));
        }
        return config;
    }

    void apply(const Fault &fault) {
        switch (fault.kind) {
        case Fault::Answer:
            QVERIFY2(m_devstack.control("POST", QStringLiteral("failures"), fault.rule)
                         .object()
                         .value(QStringLiteral("ok"))
                         .toBool(),
                     "the devstack refused the failure rule");
            break;
        case Fault::GoogleRedirect:
            m_devstack.control("POST", QStringLiteral("google/redirect-fault"),
                               {{QStringLiteral("fault"), fault.detail}});
            break;
        case Fault::NeverChoose:
            m_devstack.control("DELETE", QStringLiteral("google/auto-choose"));
            break;
        case Fault::Outage:
            m_devstack.control("POST", QStringLiteral("outage"), {{QStringLiteral("ms"), 3000}});
            break;
        case Fault::None:
        case Fault::BackendDown:
            break;
        }
    }

    // Starts a client of `home` on the display, with the debug lines the rows read.
    static void start(QProcess &client, const ClientHome &home) {
        QProcessEnvironment env = home.environment(true);
        env.insert(QStringLiteral("BROWSER"), home.path(QStringLiteral("browser.sh")));
        // The network as the client sees it, so that rows can take it away and give it back.
        env.insert(QStringLiteral("CORVANE_CONNECTIVITY_FILE"), home.path(QStringLiteral("network")));
        env.insert(QStringLiteral("QT_LOGGING_RULES"),
                   QStringLiteral("corvane.popups.debug=true\ncorvane.bloc.debug=true"));
        client.setProcessEnvironment(env);
        client.setProcessChannelMode(QProcess::MergedChannels);
        client.start(QStringLiteral(CORVANE_CLIENT_BINARY), {});
        QVERIFY(client.waitForStarted(10000));
    }

    // A home holding `store`, configured for `fault`, with the headless browser installed.
    void prepare(ClientHome &home, const Store &store, const Fault &fault) {
        QVERIFY(home.isValid());
        QVERIFY(home.writeConfig(clientConfig(fault, store.serialNumber)));
        QVERIFY(installBrowser(home));
        QVERIFY(writeFile(home.path(QStringLiteral("network")), "ethernet\n"));
        if (!store.secrets.isNull())
            QVERIFY(writeFile(secretsPath(home), store.secrets));
        if (!store.preferences.isNull())
            QVERIFY(writeFile(preferencesPath(home), store.preferences));
    }

    // Signs a fresh home in through the browser and keeps what it stored.
    Store signInOnce(const QString &serialNumber) {
        ClientHome home;
        prepare(home, Store{.serialNumber = serialNumber}, Fault{});
        QProcess client;
        QByteArray output;
        if (!QTest::currentTestFailed())
            signIn(client, output, home);
        stop(client);
        stopBrowser(home);
        if (QTest::currentTestFailed())
            return {};
        return {readFile(secretsPath(home)), readFile(preferencesPath(home)), serialNumber};
    }

    void signIn(QProcess &client, QByteArray &output, const ClientHome &home) {
        start(client, home);
        QVERIFY2(waitForOutput(client, output, kSignInPage, kRouteTimeoutMs), story(output).constData());
        QVERIFY2(pressSignIn(client, output), output.constData());
        QVERIFY2(waitForOutput(client, output, kHomePage, kSignInTimeoutMs), story(output).constData());
    }

    // When the devstack received the requests of one server path, from `since` on.
    QList<QDateTime> requestTimes(const QString &server, const QString &path, const QDateTime &since) {
        QList<QDateTime> times;
        const QJsonArray requests = m_devstack.requests(server, path);
        for (const QJsonValue &request : requests) {
            const QDateTime at = QDateTime::fromString(
                request.toObject().value(QStringLiteral("receivedAt")).toString(), Qt::ISODateWithMs);
            if (at >= since)
                times.append(at);
        }
        return times;
    }

    void clearFaults() {
        m_devstack.control("DELETE", QStringLiteral("failures"));
        m_devstack.control("DELETE", QStringLiteral("google/redirect-fault"));
        m_devstack.control("POST", QStringLiteral("google/auto-choose"),
                           {{QStringLiteral("account"), kDevelopmentAccount}});
    }

    qsizetype awaitFrom(const QByteArray &needle, qsizetype from, int timeoutMs) {
        return awaitIn(*m_shared, m_sharedOutput, needle, from, timeoutMs);
    }

    // Reads the shared client's output until `needle` occurs more often than `before`.
    bool awaitMore(const QByteArray &needle, qsizetype before, int timeoutMs) {
        QElapsedTimer timer;
        timer.start();
        while (m_sharedOutput.count(needle) <= before && timer.elapsed() < timeoutMs) {
            m_shared->waitForReadyRead(200);
            m_sharedOutput += m_shared->readAll();
            if (m_shared->state() == QProcess::NotRunning)
                break;
        }
        return m_sharedOutput.count(needle) > before;
    }

private Q_SLOTS:
    void initTestCase() {
        const QString failure = openBrowserSuite(m_devstack);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        m_devstack.control("POST", QStringLiteral("reset"));
        clearFaults();
        m_defaultLifetimes = m_devstack.control("GET", QStringLiteral("token-lifetimes")).object();
        QVERIFY(m_defaultLifetimes.contains(QStringLiteral("backendAccess")));

        m_fresh = signInOnce(QStringLiteral("CVDEV-FRESH"));
        QVERIFY(!QTest::currentTestFailed());
        m_devstack.control("PUT", QStringLiteral("token-lifetimes"), {{QStringLiteral("backendAccess"), 2}});
        m_due = signInOnce(QStringLiteral("CVDEV-DUE"));
        QVERIFY(!QTest::currentTestFailed());
        m_devstack.control("PUT", QStringLiteral("token-lifetimes"), m_defaultLifetimes);
        QTest::qWait(2500); // the short-lived access token runs out
        for (const Store &store : {m_fresh, m_due}) {
            QVERIFY2(store.preferences.contains("isAuthorized=true"), store.preferences.constData());
            QVERIFY(store.secrets.contains("session"));
        }
    }

    void init() { clearFaults(); }

    void cleanupTestCase() {
        if (m_shared)
            stop(*m_shared);
        if (m_sharedHome)
            stopBrowser(*m_sharedHome);
        m_devstack.stopAll();
    }

    // A start with a stored session: whatever fails, the employee reaches the home page with the session
    // kept; a renewal that fails leaves the old pair in place. A renewal the session itself is refused at
    // (invalid_grant, the backend's own auth error) cannot succeed later either: the session then ends
    // with a pop-up that says so, and the store is emptied.
    void startWithStoredSession_data() {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<bool>("due");
        QTest::addColumn<QByteArray>("alsoLogged");
        QTest::addColumn<bool>("ends");

        QTest::newRow("backend down, session fresh")
            << Fault{.kind = Fault::BackendDown} << false << QByteArray() << false;
        QTest::newRow("backend down, session due")
            << Fault{.kind = Fault::BackendDown} << true << QByteArray() << false;
        QTest::newRow("renewal: identity server 400 invalid_grant")
            << identityFault(400, "invalid_grant") << true << QByteArray() << true;
        // Only the session's own refusal ends it; a refused client, a bad request or a proxy's page
        // says nothing about the session.
        QTest::newRow("renewal: identity server 401 invalid_client")
            << identityFault(401, "invalid_client") << true << QByteArray() << false;
        QTest::newRow("renewal: identity server 400 invalid_request")
            << identityFault(400, "invalid_request") << true << QByteArray() << false;
        QTest::newRow("renewal: identity server 400, HTML page")
            << identityPage(400) << true << QByteArray() << false;
        QTest::newRow("renewal: identity server 403, HTML page")
            << identityPage(403) << true << QByteArray() << false;
        QTest::newRow("renewal: identity server 500")
            << identityFault(500, "server_error") << true << QByteArray() << false;
        QTest::newRow("renewal: identity server silent")
            << silentIdentityServer() << true << QByteArray() << false;
        // Its 401 is a proxy's text page, not the backend's own answer.
        for (const BrokenAnswer &answer :
             brokenAnswers(QStringLiteral("backend"), QStringLiteral("/authorization.refreshToken")))
            QTest::addRow("renewal: backend refresh, %s", answer.name)
                << answerFault(answer.rule) << true << QByteArray() << false;
        QTest::newRow("renewal: backend refresh, 401 with the backend's auth error")
            << backendRefreshRefused() << true << QByteArray() << true;
        for (const BrokenAnswer &answer :
             brokenAnswers(QStringLiteral("backend"), QStringLiteral("/updates/appcast.xml")))
            QTest::addRow("update feed, %s", answer.name)
                << answerFault(answer.rule) << false << QByteArrayLiteral("Update check failed") << false;
        // Last: a renewal that succeeds retires the stored pair the rows above start from.
        QTest::newRow("renewal without fault") << Fault{} << true << QByteArray() << false;
    }
    void startWithStoredSession() {
        QFETCH(Fault, fault);
        QFETCH(bool, due);
        QFETCH(QByteArray, alsoLogged);
        QFETCH(bool, ends);
        const Store &store = due ? m_due : m_fresh;
        ClientHome home;
        prepare(home, store, fault);
        const auto storedBefore = sessionOf(home);
        apply(fault);
        const qsizetype renewalsBefore = m_devstack.requestCount(QStringLiteral("identity"), kTokenPath);

        QProcess client;
        QByteArray output;
        start(client, home);
        const auto stopped = qScopeGuard([&] {
            stop(client);
            stopBrowser(home);
        });
        const bool home_ = waitForOutput(client, output, kHomePage, kRouteTimeoutMs);
        if (ends) {
            // The start-up check keeps the session it could not renew; the renewal while signed in
            // is refused again, and ends it.
            QVERIFY2(home_, story(output).constData());
            QVERIFY2(waitForOutput(client, output, kSignInPage, kRouteTimeoutMs), story(output).constData());
            QVERIFY2(waitForOutput(client, output, kSessionEndedPopup, 5000), story(output).constData());
            QTest::qWait(500);
            output += client.readAll();
            QCOMPARE(output.count(kErrorPopup), 1);
            QCOMPARE(sessionOf(home), (QPair<QString, QString>()));
            QVERIFY2(!home.preferencesText().contains("isAuthorized"), home.preferencesText().constData());
            return;
        }
        if (!alsoLogged.isEmpty())
            waitForOutput(client, output, alsoLogged, kRouteTimeoutMs);
        // With the backend away the General tab keeps saying it is connecting, and so it does when a
        // renewal failed: the client goes on with the access token it has, which has run out, and the
        // stream refuses it. Else it connects.
        const bool renewalFailed =
            due && fault.kind == Fault::Answer &&
            fault.rule.value(QStringLiteral("path")).toString() != QLatin1String("/updates/appcast.xml");
        const bool backendUp = fault.kind != Fault::BackendDown && !renewalFailed;
        if (backendUp)
            waitForOutput(client, output, "General tab: " + kConnected, kRouteTimeoutMs);
        QTest::qWait(1500); // whatever fails in the background has failed by now
        output += client.readAll();
        const bool running = client.state() == QProcess::Running;
        stop(client);
        QVERIFY2(home_ && running, story(output).constData());
        QVERIFY2(!output.contains(kSignInPage), story(output).constData());
        if (!alsoLogged.isEmpty())
            QVERIFY2(output.contains(alsoLogged), story(output).constData());
        QCOMPARE(output.contains(QByteArray("General tab: " + kConnected)), backendUp);
        QVERIFY2(output.contains(QByteArray("General tab: " + kConnecting)), story(output).constData());
        // Nothing the employee did failed, so nothing pops up.
        QVERIFY2(!output.contains(kErrorPopup), story(output).constData());

        const auto storedAfter = sessionOf(home);
        QVERIFY(looksLikeJwt(storedAfter.first) && looksLikeJwt(storedAfter.second));
        if (due)
            QVERIFY2(m_devstack.requestCount(QStringLiteral("identity"), kTokenPath) > renewalsBefore,
                     "no renewal was tried");
        if (due && fault.kind == Fault::None)
            QVERIFY(storedAfter != storedBefore);
        else
            QCOMPARE(storedAfter, storedBefore);
        QVERIFY(home.preferencesText().contains("isAuthorized=true"));
    }

    // A server that refuses for a whole minute refuses thousands of clients at once: each keeps to its
    // countdown and its growing wait, keeps its session, and is back soon after the server is.
    void refusedForAMinute_data() {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<bool>("due");
        QTest::addColumn<int>("maxRenewals");
        QTest::addColumn<QByteArray>("whyOffline");

        // The server's refusal, not the session's: no renewal is asked for.
        QTest::newRow("streaming upgrade refused with 403")
            << answerFault({{QStringLiteral("server"), QStringLiteral("backend")},
                            {QStringLiteral("path"), QStringLiteral("/websocket")},
                            {QStringLiteral("status"), 403},
                            {QStringLiteral("body"), QStringLiteral("Forbidden")}})
            << false << 1 << QByteArray();
        QTest::newRow("identity server 401 invalid_client, renewal due")
            << identityFault(401, "invalid_client") << true << 8
            << QByteArrayLiteral("generalScreen.whyOffline.identityServerRefusesClient");
    }
    void refusedForAMinute() {
        QFETCH(Fault, fault);
        QFETCH(bool, due);
        QFETCH(int, maxRenewals);
        QFETCH(QByteArray, whyOffline);
        constexpr int kMinuteMs = 60000;
        // One upgrade a 5-second countdown, and the one at the start.
        constexpr qsizetype kMaxUpgrades = kMinuteMs / 5000 + 1;
        // Retries closer than this come from no countdown.
        constexpr qint64 kFloorMs = 4000;

        ClientHome home;
        prepare(home, due ? m_due : m_fresh, fault);
        const auto storedBefore = sessionOf(home);
        QProcess client;
        QByteArray output;
        const auto stopped = qScopeGuard([&] { stop(client); });
        QDateTime from = QDateTime::currentDateTimeUtc();
        QElapsedTimer minute;
        minute.start();
        if (due)
            apply(fault); // the renewal at start meets it
        start(client, home);
        if (!due) {
            QVERIFY2(waitForOutput(client, output, kStreamUp, kRouteTimeoutMs), story(output).constData());
            from = QDateTime::currentDateTimeUtc();
            minute.start();
            apply(fault);
            m_devstack.control("POST", QStringLiteral("streaming/drop"));
        }
        while (minute.elapsed() < kMinuteMs && client.state() == QProcess::Running &&
               !output.contains(kSignInPage)) {
            QTest::qWait(250); // the event loop also drains the devstack's log
            output += client.readAll();
        }
        const QList<QDateTime> upgrades =
            requestTimes(QStringLiteral("backend"), QStringLiteral("/websocket"), from);
        const QList<QDateTime> renewals = requestTimes(QStringLiteral("identity"), kTokenPath, from);
        const qsizetype refreshes =
            requestTimes(QStringLiteral("backend"), QStringLiteral("/authorization.refreshToken"), from)
                .size();
        m_devstack.control("DELETE", QStringLiteral("failures"));
        const qsizetype after = output.size();

        const QString tally =
            QStringLiteral("%1 upgrades, %2 identity renewals, %3 backend refreshes in the minute")
                .arg(upgrades.size())
                .arg(renewals.size())
                .arg(refreshes);
        qInfo().noquote() << tally;
        const QByteArray counts = tally.toUtf8() + '\n' + lastLines(story(output), 40);
        QVERIFY2(client.state() == QProcess::Running, counts.constData());
        QVERIFY2(!output.contains(kSignInPage) && !output.contains(kSessionEndedPopup), counts.constData());
        const auto stored = sessionOf(home);
        QVERIFY2(looksLikeJwt(stored.first) && looksLikeJwt(stored.second), counts.constData());
        QVERIFY(home.preferencesText().contains("isAuthorized=true"));
        QVERIFY2(upgrades.size() >= 2 && upgrades.size() <= kMaxUpgrades, counts.constData());
        QVERIFY2(renewals.size() <= maxRenewals && refreshes <= maxRenewals, counts.constData());
        if (due) {
            // Tried again, each time after a longer wait. The start-up check and the signed-in client's
            // first renewal may meet the fault one right after the other.
            QVERIFY2(renewals.size() >= 3, counts.constData());
            QList<qint64> gaps;
            for (qsizetype i = 1; i < renewals.size(); ++i)
                gaps.append(renewals[i - 1].msecsTo(renewals[i]));
            if (gaps.first() < kFloorMs)
                gaps.removeFirst();
            QString waits;
            for (const qint64 gap : std::as_const(gaps))
                waits += QStringLiteral(" %1 ms").arg(gap);
            const QByteArray growing = "waits between renewals:" + waits.toUtf8();
            qInfo().noquote() << growing;
            QVERIFY2(gaps.size() >= 2, growing.constData());
            QVERIFY2(*std::min_element(gaps.cbegin(), gaps.cend()) >= kFloorMs, growing.constData());
            QVERIFY2(2 * gaps.last() >= 3 * gaps.first(), growing.constData());
        }
        if (!whyOffline.isEmpty())
            QVERIFY2(output.contains(QByteArray("General tab, why offline: " + whyOffline)),
                     story(output).constData());

        // Back once the server is: renewed by the next wait's end, connected by the next countdown's.
        if (due) {
            QElapsedTimer renewal;
            renewal.start();
            while (sessionOf(home) == storedBefore && renewal.elapsed() < 90000 &&
                   client.state() == QProcess::Running) {
                QTest::qWait(250);
                output += client.readAll();
            }
            QVERIFY2(sessionOf(home) != storedBefore, lastLines(story(output), 40).constData());
            QVERIFY(looksLikeJwt(sessionOf(home).first));
        }
        QVERIFY2(awaitIn(client, output, kStreamUp, after, kRouteTimeoutMs) >= 0,
                 lastLines(story(output), 40).constData());
        QVERIFY2(awaitIn(client, output, QByteArray("General tab: " + kConnected), after, kRouteTimeoutMs) >=
                     0,
                 lastLines(story(output), 40).constData());
        QVERIFY(!output.contains(kSignInPage) && !output.contains(kSessionEndedPopup));
    }

    // A sign-in that fails anywhere leaves the employee on the sign-in page with an error pop-up, and the
    // store with no more than the step before the failure wrote.
    void signInFaults_data() {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<bool>("sessionStored");
        // The pop-up's message, or empty for the default error with none. Failures of the Google step
        // are not the application's own, so they get the default error.
        QTest::addColumn<QString>("message");

        QTest::newRow("backend down")
            << Fault{.kind = Fault::BackendDown} << false << QStringLiteral("Connection refused");
        for (const BrokenAnswer &answer :
             brokenAnswers(QStringLiteral("backend"), QStringLiteral("/authorization.login")))
            QTest::addRow("backend login, %s", answer.name)
                << answerFault(answer.rule) << false << answer.message;
        for (const BrokenAnswer &answer :
             brokenAnswers(QStringLiteral("backend"), QStringLiteral("/employee.me")))
            QTest::addRow("profile, %s", answer.name) << answerFault(answer.rule) << true << answer.message;
        QTest::newRow("exchange: identity server 400 invalid_grant")
            << identityFault(400, "invalid_grant") << false
            << QStringLiteral("The request returned an invalid status code of 400.");
        QTest::newRow("exchange: identity server 401 invalid_client")
            << identityFault(401, "invalid_client") << false
            << QStringLiteral("The request returned an invalid status code of 401.");
        QTest::newRow("exchange: identity server 500")
            << identityFault(500, "server_error") << false
            << QStringLiteral("The request returned an invalid status code of 500.");
        QTest::newRow("exchange: identity server silent") << silentIdentityServer() << false << QString();
        QTest::newRow("Google: no account chosen in time")
            << Fault{.kind = Fault::NeverChoose} << false << QString();
        QTest::newRow("Google: state altered")
            << Fault{.kind = Fault::GoogleRedirect, .detail = QStringLiteral("state")} << false << QString();
        QTest::newRow("Google: access token missing")
            << Fault{.kind = Fault::GoogleRedirect, .detail = QStringLiteral("no-access-token")} << false
            << QString();
        QTest::newRow("Google: identity token missing")
            << Fault{.kind = Fault::GoogleRedirect, .detail = QStringLiteral("no-id-token")} << false
            << QString();
        QTest::newRow("Google: user information refused")
            << answerFault({{QStringLiteral("server"), QStringLiteral("google")},
                            {QStringLiteral("path"), QStringLiteral("/oauth2/v3/userinfo")},
                            {QStringLiteral("status"), 401},
                            {QStringLiteral("body"),
                             QJsonObject{{QStringLiteral("error"), QStringLiteral("invalid_token")}}}})
            << false << QString();
    }
    void signInFaults() {
        QFETCH(Fault, fault);
        QFETCH(bool, sessionStored);
        QFETCH(QString, message);
        ClientHome home;
        prepare(home, Store{}, fault);
        apply(fault);

        QProcess client;
        QByteArray output;
        start(client, home);
        const auto stopped = qScopeGuard([&] {
            stop(client);
            stopBrowser(home);
        });
        QVERIFY2(waitForOutput(client, output, kSignInPage, kRouteTimeoutMs), story(output).constData());
        QVERIFY2(pressSignIn(client, output), output.constData());
        const bool failed = waitForOutput(client, output, kErrorPopup, 60000);
        QTest::qWait(500);
        output += client.readAll();
        const bool running = client.state() == QProcess::Running;
        stop(client);
        stopBrowser(home);
        QVERIFY2(failed && running, story(output).constData());
        QVERIFY2(output.contains("Sign-in failed"), story(output).constData());
        QVERIFY2(!output.contains(kHomePage), story(output).constData());
        QCOMPARE(output.count(kErrorPopup), 1);
        if (message.isEmpty())
            QVERIFY2(!output.contains("Pop-up message:"), story(output).constData());
        else
            QVERIFY2(output.contains(QByteArray("Pop-up message: " + message.toUtf8())),
                     story(output).constData());

        const auto session = sessionOf(home);
        QCOMPARE(looksLikeJwt(session.first) && looksLikeJwt(session.second), sessionStored);
        const QByteArray preferences = home.preferencesText();
        QVERIFY2(!preferences.contains("isAuthorized=true"), preferences.constData());
        QVERIFY2(!preferences.contains("\nuser="), preferences.constData());
    }

    // The shared client's rows, one after another on the same signed-in client: what fails in the
    // background or on a tab must not cost the employee the session or the home page.
    void signedInFaults_data() {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("message");

        for (const BrokenAnswer &answer :
             brokenAnswers(QStringLiteral("backend"), QStringLiteral("/devices.myDevices"))) {
            Fault once = answerFault(answer.rule);
            once.rule.insert(QStringLiteral("times"), 1);
            QTest::addRow("My devices, %s", answer.name)
                << once << QStringLiteral("devices") << answer.message;
        }
        for (const int status : {500, 401}) {
            QTest::addRow("streaming upgrade refused with %d, twice", status)
                << answerFault({{QStringLiteral("server"), QStringLiteral("backend")},
                                {QStringLiteral("path"), QStringLiteral("/websocket")},
                                {QStringLiteral("status"), status},
                                {QStringLiteral("body"), QStringLiteral("refused")},
                                {QStringLiteral("times"), 2}})
                << QStringLiteral("drop") << QString();
        }
        QTest::newRow("backend gone for 3 s mid-stream")
            << Fault{.kind = Fault::Outage} << QStringLiteral("wait") << QString();
        QTest::newRow("network gone and back") << Fault{} << QStringLiteral("network") << QString();
        // Last: it ends the shared client's session.
        QTest::newRow("logout answered with 500")
            << answerFault({{QStringLiteral("server"), QStringLiteral("backend")},
                            {QStringLiteral("path"), QStringLiteral("/authorization.logout")},
                            {QStringLiteral("status"), 500},
                            {QStringLiteral("body"), QStringLiteral("Internal Server Error")}})
            << QStringLiteral("logout") << QString();
    }
    void signedInFaults() {
        QFETCH(Fault, fault);
        QFETCH(QString, action);
        QFETCH(QString, message);
        if (!m_shared) {
            m_sharedHome = std::make_unique<ClientHome>();
            prepare(*m_sharedHome, m_fresh, Fault{});
            m_shared = std::make_unique<QProcess>();
            start(*m_shared, *m_sharedHome);
            QVERIFY2(awaitMore(kStreamUp, 0, kRouteTimeoutMs), story(m_sharedOutput).constData());
            QVERIFY(m_sharedOutput.contains(kHomePage));
        }
        QVERIFY2(m_shared->state() == QProcess::Running, "an earlier row ended the shared client");
        const qsizetype popups = m_sharedOutput.count(kErrorPopup);
        const qsizetype streams = m_sharedOutput.count(kStreamUp);
        const qsizetype upgrades =
            m_devstack.requestCount(QStringLiteral("backend"), QStringLiteral("/websocket"));
        apply(fault);

        if (action == QLatin1String("devices") && message == QLatin1String("Unauthorized")) {
            // The backend refused the session: it is renewed at once and the list asked for again, so
            // the employee sees the list and no error.
            const QByteArray again = "Asking for the devices again with the renewed session";
            const qsizetype agains = m_sharedOutput.count(again);
            const qsizetype renewals = m_devstack.requestCount(QStringLiteral("backend"),
                                                               QStringLiteral("/authorization.refreshToken"));
            bool fetched = false;
            for (int attempt = 0; attempt < 5 && !fetched; ++attempt) {
                QVERIFY(clickInWindow(100, 188)); // My devices in the side bar
                fetched = awaitMore(again, agains, 3000);
            }
            QVERIFY2(fetched, story(m_sharedOutput).constData());
            QTest::qWait(500);
            m_sharedOutput += m_shared->readAll();
            QCOMPARE(m_sharedOutput.count(kErrorPopup), popups);
            QCOMPARE(m_devstack.requestCount(QStringLiteral("backend"),
                                             QStringLiteral("/authorization.refreshToken")),
                     renewals + 1);
            QVERIFY(clickInWindow(90, 116)); // back to General
        } else if (action == QLatin1String("devices")) {
            const QByteArray failed = "The device list could not be fetched";
            const qsizetype failures = m_sharedOutput.count(failed);
            bool fetched = false;
            for (int attempt = 0; attempt < 5 && !fetched; ++attempt) {
                QVERIFY(clickInWindow(100, 188)); // My devices in the side bar
                fetched = awaitMore(failed, failures, 3000);
            }
            QVERIFY2(fetched, story(m_sharedOutput).constData());
            QVERIFY2(awaitMore(kErrorPopup, popups, 5000), story(m_sharedOutput).constData());
            if (message.isEmpty())
                QVERIFY(
                    !m_sharedOutput.mid(m_sharedOutput.lastIndexOf(kErrorPopup)).contains("Pop-up message:"));
            else
                QVERIFY2(m_sharedOutput.contains(QByteArray("Pop-up message: " + message.toUtf8())),
                         story(m_sharedOutput).constData());
            QVERIFY(clickInWindow(90, 116)); // back to General
        } else if (action == QLatin1String("drop")) {
            m_devstack.control("POST", QStringLiteral("streaming/drop"));
            QVERIFY2(awaitMore(kStreamUp, streams, kRouteTimeoutMs), story(m_sharedOutput).constData());
            // Two refused upgrades before the one that stands.
            QVERIFY(m_devstack.requestCount(QStringLiteral("backend"), QStringLiteral("/websocket")) >=
                    upgrades + 3);
        } else if (action == QLatin1String("wait")) {
            // The tab says it is connecting while the backend is away, then connected again with the
            // address it had.
            const qsizetype connecting =
                awaitFrom(QByteArray("General tab: " + kConnecting), m_sharedOutput.size(), 10000);
            QVERIFY2(connecting >= 0, story(m_sharedOutput).constData());
            const QByteArray again =
                "General tab: " + kConnected + ", ip 127.0.0.1, location Belgrade, Serbia";
            QVERIFY2(awaitFrom(again, connecting, kRouteTimeoutMs) >= 0, story(m_sharedOutput).constData());
            QVERIFY(m_sharedOutput.count(kStreamUp) > streams);
        } else if (action == QLatin1String("network")) {
            const QString network = m_sharedHome->path(QStringLiteral("network"));
            const qsizetype from = m_sharedOutput.size();
            QVERIFY(writeFile(network, "none\n"));
            const qsizetype gone = awaitFrom("The network is gone", from, 10000);
            QVERIFY2(gone >= 0, story(m_sharedOutput).constData());
            QVERIFY2(awaitFrom(QByteArray("General tab: " + kNoNetwork), gone, 10000) >= 0,
                     story(m_sharedOutput).constData());
            QTest::qWait(1000);
            m_sharedOutput += m_shared->readAll();
            QVERIFY2(m_sharedOutput.indexOf(QByteArray("General tab: " + kConnected), gone) < 0,
                     story(m_sharedOutput).constData());

            const qsizetype returned = m_sharedOutput.size();
            QVERIFY(writeFile(network, "wifi\n"));
            QVERIFY2(awaitFrom("The network is back", returned, 10000) >= 0,
                     story(m_sharedOutput).constData());
            QVERIFY2(awaitFrom(QByteArray("General tab: " + kConnected), returned, kRouteTimeoutMs) >= 0,
                     story(m_sharedOutput).constData());
        } else if (action == QLatin1String("logout")) {
            QVERIFY(logOutThroughHeaderMenu(*m_shared, m_sharedOutput));
            QVERIFY2(awaitMore(kSignInPage, 0, kRouteTimeoutMs), story(m_sharedOutput).constData());
            QTest::qWait(1000); // the background end of the session has its turn
            QCOMPARE(
                m_devstack.requestCount(QStringLiteral("backend"), QStringLiteral("/authorization.logout")),
                1);
            QVERIFY(sessionOf(*m_sharedHome).first.isEmpty());
            QVERIFY(!m_sharedHome->preferencesText().contains("isAuthorized=true"));
            QVERIFY(m_shared->state() == QProcess::Running);
            stop(*m_shared); // its window would take the next rows' key presses
            return;
        }
        if (action != QLatin1String("devices"))
            QCOMPARE(m_sharedOutput.count(kErrorPopup), popups);
        QVERIFY2(m_shared->state() == QProcess::Running, story(m_sharedOutput).constData());
        if (action != QLatin1String("logout")) {
            QVERIFY(!m_sharedOutput.contains(kSignInPage));
            QVERIFY(looksLikeJwt(sessionOf(*m_sharedHome).first));
        }
    }

    // Damaged stored state: start-up takes the employee to the sign-in page, and signing in again
    // repairs the store.
    void damagedStore_data() {
        QTest::addColumn<Store>("store");
        const Store sound{m_fresh.secrets, m_fresh.preferences, QStringLiteral("CVDEV-REPAIR")};
        const auto damaged = [&](const QByteArray &secrets, const QByteArray &preferences) {
            return Store{secrets, preferences, sound.serialNumber};
        };
        QTest::newRow("session not JSON") << damaged(
            withSecret(sound.secrets, QStringLiteral("session"), QStringLiteral("{\"access\": \"ey")),
            sound.preferences);
        QTest::newRow("session tokens not JWTs")
            << damaged(withSecret(sound.secrets, QStringLiteral("session"),
                                  QStringLiteral(R"({"access": "not-a-token", "refresh": "nor-this"})")),
                       sound.preferences);
        QTest::newRow("secret store without the session") << damaged(
            withSecret(sound.secrets, QStringLiteral("session"), QJsonValue::Undefined), sound.preferences);
        QTest::newRow("secret store file gone") << damaged(QByteArray(), sound.preferences);
        QTest::newRow("user not decodable")
            << damaged(sound.secrets, withPreference(sound.preferences, "user", "\"{\\\"id\\\": \""));
        QTest::newRow("user of the wrong shape")
            << damaged(sound.secrets, withPreference(sound.preferences, "user", "\"[1, 2]\""));
        QTest::newRow("isAuthorized neither true nor false")
            << damaged(sound.secrets, withPreference(sound.preferences, "isAuthorized", "maybe"));
        QTest::newRow("preferences file truncated")
            << damaged(sound.secrets, sound.preferences.left(sound.preferences.indexOf("isAuthorized=") + 8));
        QTest::newRow("preferences file garbage")
            << damaged(sound.secrets, QByteArray("\x00\xff\xfe[General\n\x01user=\xc3\x28", 17));
    }
    void damagedStore() {
        QFETCH(Store, store);
        ClientHome home;
        prepare(home, store, Fault{});
        QProcess client;
        QByteArray output;
        start(client, home);
        const auto stopped = qScopeGuard([&] {
            stop(client);
            stopBrowser(home);
        });
        QVERIFY2(waitForOutput(client, output, kSignInPage, kRouteTimeoutMs), story(output).constData());
        QVERIFY(!output.contains(kHomePage));
        QVERIFY2(pressSignIn(client, output), output.constData());
        const bool signedIn = waitForOutput(client, output, kHomePage, kSignInTimeoutMs);
        stop(client);
        stopBrowser(home);
        QVERIFY2(signedIn, story(output).constData());
        QVERIFY2(!output.contains(kErrorPopup), story(output).constData());

        const auto session = sessionOf(home);
        QVERIFY(looksLikeJwt(session.first) && looksLikeJwt(session.second));
        const QByteArray preferences = home.preferencesText();
        QVERIFY2(preferences.contains("isAuthorized=true"), preferences.constData());
        QVERIFY2(preferences.contains("\nuser="), preferences.constData());
    }

    // Two clients of one user would each write the one store (and the backend keeps one session per
    // computer): a second start hands over to the running client and leaves, whatever the timing.
    void twoClientsAtOnce_data() {
        QTest::addColumn<bool>("together");
        QTest::newRow("second started on the home page") << false;
        QTest::newRow("both started at the same moment") << true;
    }
    void twoClientsAtOnce() {
        QFETCH(bool, together);
        ClientHome home;
        prepare(home, m_fresh, Fault{});
        const QByteArray storeBefore = readFile(secretsPath(home));
        QProcess first;
        QProcess second;
        QByteArray firstOutput;
        QByteArray secondOutput;
        const auto stopped = qScopeGuard([&] {
            stop(first);
            stop(second);
        });
        start(first, home);
        if (!together)
            QVERIFY2(waitForOutput(first, firstOutput, kHomePage, kRouteTimeoutMs),
                     story(firstOutput).constData());
        start(second, home);

        // One of them leaves at once, with success; the other goes on to the home page.
        QElapsedTimer timer;
        timer.start();
        while (first.state() == QProcess::Running && second.state() == QProcess::Running &&
               timer.elapsed() < 15000) {
            // Each process's end is noticed only while waiting on that process.
            first.waitForFinished(50);
            second.waitForFinished(50);
            firstOutput += first.readAll();
            secondOutput += second.readAll();
        }
        QProcess &left = first.state() == QProcess::Running ? second : first;
        QProcess &stays = &left == &first ? second : first;
        QByteArray &leftOutput = &left == &first ? firstOutput : secondOutput;
        QByteArray &staysOutput = &left == &first ? secondOutput : firstOutput;
        QVERIFY2(left.state() == QProcess::NotRunning, "both clients are still running");
        if (!together)
            QVERIFY(&left == &second);
        leftOutput += left.readAll();
        QCOMPARE(left.exitStatus(), QProcess::NormalExit);
        QCOMPARE(left.exitCode(), 0);
        QVERIFY2(leftOutput.contains("Corvane is already running"), leftOutput.constData());
        QVERIFY2(!leftOutput.contains("Page stack replaced"), leftOutput.constData());

        QVERIFY2(waitForOutput(stays, staysOutput, kHomePage, kRouteTimeoutMs),
                 story(staysOutput).constData());
        QVERIFY2(waitForOutput(stays, staysOutput, "this window is brought to the front", 5000),
                 staysOutput.constData());
        QCOMPARE(stays.state(), QProcess::Running);
        QCOMPARE(readFile(secretsPath(home)), storeBefore);

        // Once the running client has gone, the next start is the one instance again.
        stop(stays);
        QProcess third;
        QByteArray thirdOutput;
        start(third, home);
        const bool reached = waitForOutput(third, thirdOutput, kHomePage, kRouteTimeoutMs);
        stop(third);
        QVERIFY2(reached, story(thirdOutput).constData());
    }
};

QTEST_GUILESS_MAIN(TestE2EFaults)
#include "tst_e2e_faults.moc"
