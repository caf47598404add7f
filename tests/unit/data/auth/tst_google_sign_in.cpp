/*
 * Drives GoogleDesktopSignIn and GoogleSignInProviderImpl against a FakeBrowser that follows the
 * authorization address into the real loopback listener. RawHttpServer stands in for the user-info
 * endpoint, alongside in-memory plain and secret stores and fake timers. init builds those
 * collaborators, and makeComponent or makeProvider then opens SharedPreferencesProvider over the
 * stores, so any preloaded value must be inserted before that call. The cases cover the resulting
 * account and where its tokens are stored, the authorization request, refused answers, timeouts,
 * cancel and reopen. They also cover the local page file given to the browser launcher,
 * profile-request failures, the order in which queued requests run, and the provider's sign-out
 * and initialisation rules.
 */
#include "await.h"
#include "data/auth/google/google_desktop_sign_in.h"
#include "data/auth/google/google_sign_in_error.h"
#include "data/auth/google/google_sign_in_provider_impl.h"
#include "domain/auth/browser_sign_in.h"
#include "fake_browser.h"
#include "fake_timer_source.h"
#include "in_memory_stores.h"
#include "raw_http_server.h"
#include "raw_socket.h"
#include "test_message_log.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <sys/stat.h>

using namespace corvane;
using namespace std::chrono_literals;
using corvane::testing::await;

namespace {

// Equals the "sub" of kProfile, so account ids are compared against it.
const QString kSub = QStringLiteral("108310000000000000001");
// The user-info answer every test starts with. Its sub equals kSub, and its email, name and
// picture are checked field by field in the first test.
const QByteArray kProfile = R"({"sub":"108310000000000000001","name":"Mira Kovač","given_name":"Mira",)"
                            R"("family_name":"Kovač","picture":"http://127.0.0.1:1/pictures/mira.png",)"
                            R"("email":"mira.kovac@corp.test","email_verified":true})";

// Awaits the task and returns the GoogleSignInError text. Any other std::exception is prefixed
// with "unexpected failure: " so a mismatching QCOMPARE shows what happened. A task that completes
// yields "no failure".
template <typename T>
QString failureOf(QCoro::Task<T> task) {
    try {
        await(std::move(task));
    } catch (const GoogleSignInError &error) {
        return error.text();
    } catch (const std::exception &error) {
        return QStringLiteral("unexpected failure: ") + QString::fromUtf8(error.what());
    }
    return QStringLiteral("no failure");
}

// Whether the task ended the way a cancelled sign-in ends: neither with an account nor with an error
// meant for the user.
template <typename T>
bool endedCancelled(QCoro::Task<T> task) {
    // True only for SignInCancelled. Success or any other exception gives false.
    try {
        await(std::move(task));
    } catch (const SignInCancelled &) {
        return true;
    } catch (...) {
    }
    return false;
}

// A sign-in that has ended keeps its port, so that no one else can take it while the browser may still
// come back; what arrives there is turned away.
bool endedSignInHoldsItsPort(quint16 port) {
    // First tries to bind the port: success means the sign-in released it, which returns false.
    QTcpServer other;
    if (other.listen(QHostAddress::LocalHost, port))
        return false;
    // The state here cannot match. A waiting listener would answer 500, so only the 503 of a
    // finished listener counts.
    const QByteArray form = "access_token=late&id_token=late&state=any";
    const RawClient::Answer answer = RawClient::exchange(
        port, "POST /response HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
                  "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                  QByteArray::number(form.size()) + "\r\n\r\n" + form);
    return answer.status() == 503;
}

// Kept so that everyCorvaneLevel can chain to the filter that was installed before it, and so the
// test can reinstate it.
QLoggingCategory::CategoryFilter s_previousFilter = nullptr;

// Runs the previous filter first, then turns debug output on for categories whose names start with
// "corvane."; the 8 bytes compared include the dot.
void everyCorvaneLevel(QLoggingCategory *category) {
    if (s_previousFilter)
        s_previousFilter(category);
    if (qstrncmp(category->categoryName(), "corvane.", 8) == 0)
        category->setEnabled(QtDebugMsg, true);
}

// Appends `name` to `log` when the task ends, however it ends.
template <typename T>
QCoro::Task<> track(QCoro::Task<T> task, QString name, QStringList *log) {
    try {
        co_await std::move(task);
    } catch (...) {
        name += QStringLiteral(" (failed)");
    }
    log->append(name);
}

// FullyDecoded returns percent-encoded values as plain text. A missing key gives an empty string.
QString queryValue(const QUrl &url, const QString &key) {
    return QUrlQuery(url).queryItemValue(key, QUrl::FullyDecoded);
}

// The permission bits of a file or folder itself; -1 when it is not there.
int modeOf(const QString &path) {
    // lstat reads the entry itself, not a symlink's target. Masking with 07777 keeps the
    // permission bits plus setuid, setgid and sticky.
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

} // namespace

// The collaborators are rebuilt in init for every test. makeComponent or makeProvider then builds
// the object under test over them.
class TestGoogleSignIn : public QObject {
    Q_OBJECT

    std::unique_ptr<RawHttpServer> m_userInfo;
    // Shared with SharedPreferencesProvider, so tests can read and preload the raw plain values
    // directly.
    std::shared_ptr<testing::InMemoryKeyValueStore> m_plain;
    // Shared in the same way for secrets, so tests can see exactly which tokens were written
    // there.
    std::shared_ptr<testing::InMemorySecretStore> m_secrets;
    std::shared_ptr<SharedPreferencesProvider> m_preferences;
    std::shared_ptr<FakeBrowser> m_browser;
    std::unique_ptr<testing::FakeTimerSource> m_timers;
    // Fixed clock handed to the component through a lambda. tokenExpiry is checked as this instant
    // plus 3599 seconds.
    const QDateTime m_now = QDateTime(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC);
    std::unique_ptr<GoogleDesktopSignIn> m_signIn;

    // userInfoUrl is appended to baseUrl without a slash, and the request path is expected to be
    // /oauth2/v3/userinfo.
    GoogleDesktopSignIn::Settings settings() const {
        return {.clientId = QStringLiteral("client-1.apps.test"),
                .authorizationUrl = QUrl(QStringLiteral("http://127.0.0.1:9/o/oauth2/v2/auth")),
                .userInfoUrl = QUrl(m_userInfo->baseUrl() + QStringLiteral("oauth2/v3/userinfo"))};
    }

    // Mirrors settings() so that the component and the provider talk to the same endpoints.
    AppConfig config() const {
        AppConfig config;
        config.googleClientId = settings().clientId;
        config.googleAuthorizationUrl = settings().authorizationUrl;
        config.googleUserInfoUrl = settings().userInfoUrl;
        return config;
    }

    // Opens the preferences over the stores as they are now, as a start of the client does.
    void openPreferences() {
        // A new provider on every call. Reading the stores as they are now is what lets a test
        // preload values before building.
        m_preferences = std::make_shared<SharedPreferencesProvider>(m_plain, m_secrets);
        await(m_preferences->initialize());
    }

    // The component gets the preferences store, the browser, the timers and the fixed clock.
    void makeComponent() {
        openPreferences();
        m_signIn = std::make_unique<GoogleDesktopSignIn>(settings(), m_preferences->store(), m_browser,
                                                         *m_timers, [this] { return m_now; });
    }

    // initialise is awaited here because every call before it throws, as
    // providerBeforeInitialiseFails shows.
    std::unique_ptr<GoogleSignInProviderImpl> makeProvider() {
        openPreferences();
        auto provider = std::make_unique<GoogleSignInProviderImpl>(config(), m_preferences, m_browser,
                                                                   *m_timers, [this] { return m_now; });
        await(provider->initialise());
        return provider;
    }

    PreferencesStore &store() { return m_preferences->store(); }
    // Substring search over every plain value's text. Values that do not convert to text give an
    // empty string and never match.
    bool plainHolds(const QString &text) const {
        for (const QVariant &value : std::as_const(m_plain->values))
            if (value.toString().contains(text))
                return true;
        return false;
    }

private Q_SLOTS:
    // Every test starts with a user-info server answering 200 with kProfile, and may replace that
    // answer with setAnswer.
    void init() {
        m_userInfo = std::make_unique<RawHttpServer>();
        m_userInfo->setAnswer({.status = 200, .body = kProfile, .contentType = "application/json"});
        m_plain = std::make_shared<testing::InMemoryKeyValueStore>();
        m_secrets = std::make_shared<testing::InMemorySecretStore>();
        m_browser = std::make_shared<FakeBrowser>();
        m_timers = std::make_unique<testing::FakeTimerSource>();
    }

    // The sign-in goes first, because it holds the store of m_preferences and the browser.
    // m_timers is only replaced in the next init.
    void cleanup() {
        m_signIn.reset();
        m_preferences.reset();
        m_browser.reset();
        m_userInfo.reset();
    }

    // ---- the component ----

    void signInGivesTheAccountOfTheProfile() {
        // The browser's default mode follows the authorization address and posts the fragment, so
        // signIn completes on its own.
        makeComponent();
        const GoogleAccount account = await(m_signIn->signIn());
        QCOMPARE(account.id, kSub);
        QCOMPARE(account.email, QStringLiteral("mira.kovac@corp.test"));
        QCOMPARE(account.displayName, std::optional<QString>(QStringLiteral("Mira Kovač")));
        QCOMPARE(account.photoUrl,
                 std::optional<QString>(QStringLiteral("http://127.0.0.1:1/pictures/mira.png")));

        QCOMPARE(m_userInfo->requests().size(), 1);
        QCOMPARE(m_userInfo->requests().first().method, QByteArray("GET"));
        QCOMPARE(m_userInfo->requests().first().path, QByteArray("/oauth2/v3/userinfo"));
        // The profile request carries the access token that the fake browser handed out.
        QCOMPARE(m_userInfo->requests().first().header("Authorization"),
                 "Bearer " + m_browser->accessToken.toLatin1());

        // QTRY is needed because the /done page can arrive after signIn has already resolved.
        // pages[0] is the fragment page and pages[1] is /done.
        QTRY_COMPARE(m_browser->pages.size(), 2);
        QCOMPARE(m_browser->pages[0].status, 200);
        QVERIFY(m_browser->pages[0].body.contains("window.location.hash"));
        QCOMPARE(m_browser->pages[1].status, 200);
        QVERIFY(m_browser->pages[1].body.contains("Credentials successfully verified."));
    }

    void tokensReachOnlyTheSecretStore() {
        makeComponent();
        await(m_signIn->signIn());
        QCOMPARE(m_secrets->values.value(SecretKeys::googleAccessToken), m_browser->accessToken);
        QCOMPARE(m_secrets->values.value(SecretKeys::googleIdToken), m_browser->idToken);
        // Neither token appears anywhere in the plain store. Only the account id lives there.
        QVERIFY(!plainHolds(m_browser->accessToken));
        QVERIFY(!plainHolds(m_browser->idToken));
        QCOMPARE(m_plain->values.value(GoogleDesktopSignIn::kAccountIdKey).toString(), kSub);
        // 3599 comes from the fake browser's expires_in, added to m_now.
        QCOMPARE(m_signIn->tokenExpiry(), std::optional<QDateTime>(m_now.addSecs(3599)));

        const GoogleAuthentication tokens = m_signIn->authentication(kSub);
        QCOMPARE(tokens.accessToken, std::optional<QString>(m_browser->accessToken));
        QCOMPARE(tokens.idToken, std::optional<QString>(m_browser->idToken));
        // Tokens are given only for the stored account id; any other id gets an empty
        // GoogleAuthentication.
        QCOMPARE(m_signIn->authentication(QStringLiteral("someone else")), GoogleAuthentication{});
    }

    void authorizationRequestOfTheComponent_data() {
        QTest::addColumn<std::optional<QString>>("storedAccount");
        QTest::newRow("first sign-in") << std::optional<QString>();
        QTest::newRow("account known") << std::optional<QString>(kSub);
    }

    // Idle mode opens the address but never follows it, so the sign-in stays pending while its
    // request is inspected.
    void authorizationRequestOfTheComponent() {
        QFETCH(std::optional<QString>, storedAccount);
        makeComponent();
        if (storedAccount)
            await(store().setString(GoogleDesktopSignIn::kAccountIdKey, *storedAccount));
        m_browser->mode = FakeBrowser::Mode::Idle;
        auto pending = m_signIn->signIn();
        QCOMPARE(m_browser->opened.size(), 1);
        const QUrl url = m_browser->opened.first();
        QCOMPARE(url.adjusted(QUrl::RemoveQuery), settings().authorizationUrl);
        QCOMPARE(queryValue(url, QStringLiteral("client_id")), settings().clientId);
        // login_hint appears exactly once when an account id is stored, and not at all otherwise.
        QCOMPARE(QUrlQuery(url).allQueryItemValues(QStringLiteral("login_hint"), QUrl::FullyDecoded),
                 storedAccount ? QStringList{*storedAccount} : QStringList{});

        // The redirect address is this sign-in's listener.
        const QUrl redirect(queryValue(url, QStringLiteral("redirect_uri")));
        const quint16 port = quint16(redirect.port());
        QCOMPARE(redirect.toString(), QStringLiteral("http://127.0.0.1:%1").arg(port));
        // The redirect address answers with the fragment page while the sign-in waits.
        QCOMPARE(RawClient::exchange(port, RawClient::get(port, "/")).status(), 200);

        // The pending task is ended by the fake 60 s limit so that no wait outlives the test.
        m_timers->advance(60s);
        QCOMPARE(failureOf(std::move(pending)), google::LoopbackListener::kTimedOut);
    }

    void refusedRedirectFailsTheSignIn_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value"); // empty: the parameter is left out
        QTest::addColumn<QString>("message");
        // A wrong state or another request's identity token may come from anyone on this computer: the
        // sign-in waits on for its own answer.
        QTest::addColumn<bool>("endsTheWait");
        // An empty value means the parameter is only removed. That turns "no access token" and "no
        // id token" into missing fields.
        QTest::newRow("other state") << "state"
                                     << "forged" << google::LoopbackListener::kStateMismatch << false;
        QTest::newRow("id token of another request")
            << "id_token"
            << identityToken({{QStringLiteral("sub"), QStringLiteral("1")},
                              {QStringLiteral("nonce"), QStringLiteral("other")}})
            << google::LoopbackListener::kNonceMismatch << false;
        QTest::newRow("id token without nonce")
            << "id_token" << identityToken({{QStringLiteral("sub"), QStringLiteral("1")}})
            << google::LoopbackListener::kNonceMismatch << false;
        QTest::newRow("id token that cannot be read")
            << "id_token"
            << "eyJhbGciOiJSUzI1NiJ9.not*base64.c2ln" << google::LoopbackListener::kUnreadableIdToken
            << false;
        QTest::newRow("no access token") << "access_token"
                                         << "" << google::LoopbackListener::kNoAccessToken << true;
        QTest::newRow("no id token") << "id_token"
                                     << "" << google::LoopbackListener::kNoIdToken << true;
    }

    // editFragment changes the fragment before the fake browser's page posts it. pages[1] is the
    // listener's answer to that post.
    void refusedRedirectFailsTheSignIn() {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, message);
        QFETCH(bool, endsTheWait);
        makeComponent();
        m_browser->editFragment = [&](QUrlQuery &fragment) {
            fragment.removeAllQueryItems(key);
            if (!value.isEmpty())
                fragment.addQueryItem(key, value);
        };
        auto pending = m_signIn->signIn();
        QTRY_COMPARE(m_browser->pages.size(), 2);
        QCOMPARE(m_browser->pages[1].status, 500);
        QCOMPARE(m_browser->pages[1].contentType, QByteArray("text/plain"));
        QCOMPARE(QString::fromUtf8(m_browser->pages[1].body), message);
        if (endsTheWait) {
            QCOMPARE(failureOf(std::move(pending)), message);
        } else {
            // 50 ms of real time lets pending events run. The sign-in must still be waiting
            // afterwards.
            QTest::qWait(50);
            QVERIFY(!pending.isReady());
        }
        QVERIFY(m_secrets->values.isEmpty());
        QVERIFY(m_plain->values.isEmpty());
        // A refused answer stores nothing and never reaches the profile endpoint.
        QVERIFY(m_userInfo->requests().isEmpty());
        if (!endsTheWait) {
            // The request's own answer still gets through.
            m_browser->editFragment = {};
            await(m_browser->follow(m_browser->opened.first()));
            QCOMPARE(await(std::move(pending)).id, kSub);
            QCOMPARE(m_secrets->values.value(SecretKeys::googleIdToken), m_browser->idToken);
        }
    }

    // 59 fake seconds leave the task pending; the 60th ends it with kTimedOut. The port stays held
    // and no secret is written.
    void signInTimesOutAfterSixtySeconds() {
        makeComponent();
        m_browser->mode = FakeBrowser::Mode::Idle;
        auto pending = m_signIn->signIn();
        const QUrl redirect(queryValue(m_browser->opened.value(0), QStringLiteral("redirect_uri")));
        m_timers->advance(59s);
        QVERIFY(!pending.isReady());
        m_timers->advance(1s);
        QCOMPARE(failureOf(std::move(pending)), google::LoopbackListener::kTimedOut);
        QVERIFY(endedSignInHoldsItsPort(quint16(redirect.port())));
        QVERIFY(m_secrets->values.isEmpty());
    }

    // cancel returns true only while a sign-in waits. It ends the task with SignInCancelled, stops
    // every timer and clears the pending address.
    void cancelEndsTheSignInQuietly() {
        makeComponent();
        m_browser->mode = FakeBrowser::Mode::Idle;
        QVERIFY(m_signIn->pendingAuthorizationUrl().isEmpty());
        auto pending = m_signIn->signIn();

        // The link handed out is the very address the browser was asked to open.
        QCOMPARE(m_browser->opened.size(), 1);
        QCOMPARE(m_signIn->pendingAuthorizationUrl(), m_browser->opened.first());
        const quint16 port =
            quint16(QUrl(queryValue(m_browser->opened.first(), QStringLiteral("redirect_uri"))).port());
        QCOMPARE(RawClient::exchange(port, RawClient::get(port, "/")).status(), 200);

        QVERIFY(m_signIn->cancel());
        // At once: no virtual time passes, so the sixty seconds of the wait play no part.
        QTRY_VERIFY_WITH_TIMEOUT(pending.isReady(), 2000);
        QVERIFY(endedCancelled(std::move(pending)));
        QVERIFY(endedSignInHoldsItsPort(port));
        QVERIFY(m_signIn->pendingAuthorizationUrl().isEmpty());
        // A second cancel has nothing to end.
        QVERIFY(!m_signIn->cancel());
        QVERIFY(m_secrets->values.isEmpty());
        QCOMPARE(m_timers->activeTimers(), 0);

        // The browser's answer arriving late changes nothing, and the next sign-in runs as usual.
        m_browser->mode = FakeBrowser::Mode::Redirect;
        // In Redirect mode the browser answers the new sign-in's own listener, and the sign-in
        // completes normally.
        QCOMPARE(await(m_signIn->signIn()).id, kSub);
        QVERIFY(m_signIn->pendingAuthorizationUrl().isEmpty());
    }

    // cancel is false before any sign-in and after a completed one, and it leaves the stored
    // tokens alone.
    void cancelWithoutAWaitingSignInDoesNothing() {
        makeComponent();
        QVERIFY(!m_signIn->cancel());
        await(m_signIn->signIn());
        QVERIFY(!m_signIn->cancel());
        QCOMPARE(m_signIn->authentication(kSub).accessToken, std::optional<QString>(m_browser->accessToken));
    }

    // The sign-in address holds the request's state and nonce; neither may reach a log line, at any
    // level, whether the user copies the address, cancels or signs in.
    void stateAndNonceNeverReachTheLog() {
        // Whatever the environment's rules say, every level of the client's categories is on.
        s_previousFilter = QLoggingCategory::installFilter(everyCorvaneLevel);
        // The guard reinstates the previous filter even when a QVERIFY returns early.
        const auto restore = qScopeGuard([] { QLoggingCategory::installFilter(s_previousFilter); });
        // Captures the messages logged from here on.
        testing::TestMessageLog log;
        makeComponent();
        m_browser->mode = FakeBrowser::Mode::Idle;
        auto cancelled = m_signIn->signIn();
        // Read from the component, because the cancelled sign-in never reached the browser.
        const QUrl first = m_signIn->pendingAuthorizationUrl();
        QVERIFY(m_signIn->cancel());
        QVERIFY(endedCancelled(std::move(cancelled)));
        m_browser->mode = FakeBrowser::Mode::Redirect;
        await(m_signIn->signIn());
        const QUrl second = m_browser->opened.value(1);

        QStringList secrets;
        for (const QUrl &url : {first, second})
            secrets << queryValue(url, QStringLiteral("state")) << queryValue(url, QStringLiteral("nonce"));
        // The state and nonce of each of the two sign-ins.
        QCOMPARE(secrets.size(), 4);
        // Proves logging was active, so the absence checks below are meaningful.
        QVERIFY(log.messages().join(QLatin1Char('\n')).contains(QStringLiteral("cancelled")));
        for (const QString &secret : std::as_const(secrets)) {
            // Values of at least 16 characters cannot pass the contains check by being empty or
            // very short.
            QVERIFY2(secret.size() >= 16, qPrintable(secret));
            for (const QString &line : log.messages())
                QVERIFY2(!line.contains(secret), qPrintable(line));
        }
    }

    // Drives the provider through its BrowserSignIn interface: it reports the pending address and
    // cancels like the component does.
    void providerReachesTheBrowserStepOfItsSignIn() {
        auto provider = makeProvider();
        BrowserSignIn &browser = *provider;
        QVERIFY(browser.pendingAuthorizationUrl().isEmpty());
        QVERIFY(!browser.cancelPendingSignIn());
        m_browser->mode = FakeBrowser::Mode::Idle;
        auto pending = provider->signIn();
        // QTRY because the provider runs its queued sign-out before the browser opens.
        QTRY_COMPARE(m_browser->opened.size(), 1); // after the sign-out it queued first
        QCOMPARE(browser.pendingAuthorizationUrl(), m_browser->opened.first());
        QVERIFY(browser.cancelPendingSignIn());
        QVERIFY(endedCancelled(std::move(pending)));
        QVERIFY(browser.pendingAuthorizationUrl().isEmpty());
    }

    // A refusing launcher fails the sign-in immediately, and the listener's port is still held
    // afterwards.
    void browserThatCannotOpenFailsAtOnce() {
        makeComponent();
        m_browser->mode = FakeBrowser::Mode::Refuse;
        QCOMPARE(failureOf(m_signIn->signIn()),
                 QStringLiteral("Could not open the browser for the Google sign-in."));
        const QUrl redirect(queryValue(m_browser->opened.value(0), QStringLiteral("redirect_uri")));
        QVERIFY(endedSignInHoldsItsPort(quint16(redirect.port())));
    }

    // ---- the page the browser is given ----

    void pageLeavesWithTheSignIn_data() {
        QTest::addColumn<QString>("end");
        QTest::newRow("signed in") << QStringLiteral("signed in");
        QTest::newRow("cancelled") << QStringLiteral("cancelled");
        QTest::newRow("timed out") << QStringLiteral("timed out");
    }

    // The launcher is given a local page file rather than the authorization address. Whichever way
    // the sign-in ends, the file is deleted and its folder left empty.
    void pageLeavesWithTheSignIn() {
        QFETCH(QString, end);
        makeComponent();
        m_browser->mode = FakeBrowser::Mode::Idle;
        auto pending = m_signIn->signIn();

        QCOMPARE(m_browser->arguments.size(), 1);
        const QUrl page(m_browser->arguments.first());
        QVERIFY(page.isLocalFile());
        const QFileInfo file(page.toLocalFile());
        QCOMPARE(file.absolutePath(), QDir(m_browser->pageFolder()).absolutePath());
        // "sign-in-" followed by 32 characters from the base64url alphabet, then ".html".
        static const QRegularExpression name(QStringLiteral("^sign-in-[A-Za-z0-9_-]{32}\\.html$"));
        QVERIFY2(name.match(file.fileName()).hasMatch(), qPrintable(file.fileName()));
        // The file is readable only by its owner and the folder is usable only by its owner.
        QCOMPARE(modeOf(file.absoluteFilePath()), 0600);
        QCOMPARE(modeOf(file.absolutePath()), 0700);
        // The page sends the browser to the very address a user can copy.
        QVERIFY(!m_signIn->pendingAuthorizationUrl().isEmpty());
        // The fake browser read the page and opened the same address the component hands out.
        QCOMPARE(m_browser->opened, QList<QUrl>{m_signIn->pendingAuthorizationUrl()});

        if (end == QLatin1String("signed in")) {
            await(m_browser->follow(m_browser->opened.first()));
            QCOMPARE(await(std::move(pending)).id, kSub);
        } else if (end == QLatin1String("cancelled")) {
            QVERIFY(m_signIn->cancel());
            QVERIFY(endedCancelled(std::move(pending)));
        } else {
            m_timers->advance(60s);
            QCOMPARE(failureOf(std::move(pending)), google::LoopbackListener::kTimedOut);
        }
        QVERIFY(!QFileInfo::exists(file.absoluteFilePath()));
        // Hidden entries count too, so nothing of the sign-in is left in the folder.
        QCOMPARE(QDir(file.absolutePath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList());
    }

    // Even when the launcher refuses, the page is removed. opened having one entry shows the fake
    // read the page before the refusal.
    void pageGoesWhenTheBrowserCannotOpenIt() {
        makeComponent();
        m_browser->mode = FakeBrowser::Mode::Refuse;
        QCOMPARE(failureOf(m_signIn->signIn()),
                 QStringLiteral("Could not open the browser for the Google sign-in."));
        QCOMPARE(m_browser->arguments.size(), 1);
        QCOMPARE(m_browser->opened.size(), 1); // the page was there while the launcher had it
        QVERIFY(!QFileInfo::exists(QUrl(m_browser->arguments.first()).toLocalFile()));
    }

    // Anyone on this computer can read the command line of every process: what the launcher is given,
    // for the first opening and for "open again", tells nothing of the request.
    void launcherIsGivenNothingOfTheRequest() {
        // Three launches in total: the first opening, a reopen and a second sign-in. That gives
        // nine state, nonce and code_challenge values.
        makeComponent();
        m_browser->mode = FakeBrowser::Mode::Idle;
        auto cancelled = m_signIn->signIn();
        QVERIFY(m_signIn->reopen());
        QTRY_COMPARE(m_browser->arguments.size(), 2);
        QVERIFY(m_signIn->cancel());
        QVERIFY(endedCancelled(std::move(cancelled)));
        m_browser->mode = FakeBrowser::Mode::Redirect;
        await(m_signIn->signIn());

        QCOMPARE(m_browser->arguments.size(), 3);
        QCOMPARE(m_browser->opened.size(), 3);
        QStringList secrets;
        for (const QUrl &address : std::as_const(m_browser->opened)) {
            for (const char *key : {"state", "nonce", "code_challenge"})
                secrets << queryValue(address, QLatin1String(key));
        }
        for (const QString &secret : std::as_const(secrets))
            QVERIFY2(secret.size() >= 32, qPrintable(secret));
        // Every launcher argument is a local file URL that contains none of those values.
        for (const QString &argument : std::as_const(m_browser->arguments)) {
            QVERIFY2(QUrl(argument).isLocalFile(), qPrintable(argument));
            for (const QString &secret : std::as_const(secrets))
                QVERIFY2(!argument.contains(secret), qPrintable(argument));
        }
        // "Open again" opens the same page; every sign-in has a page of its own.
        QCOMPARE(m_browser->arguments[1], m_browser->arguments[0]);
        QVERIFY(m_browser->arguments[2] != m_browser->arguments[0]);
    }

    // "Open again" is the user starting over in the browser: the whole wait is theirs again.
    void openingAgainRestartsTheWait() {
        // After 40 s the user reopens. 59 s later (99 s in all) the sign-in still waits and the
        // page still exists; one more second ends it. reopen therefore gave back the full 60 s.
        makeComponent();
        m_browser->mode = FakeBrowser::Mode::Idle;
        auto pending = m_signIn->signIn();
        m_timers->advance(40s);
        QVERIFY(m_signIn->reopen());
        QTRY_COMPARE(m_browser->arguments.size(), 2);
        m_timers->advance(59s);
        QTest::qWait(20);
        QVERIFY(!pending.isReady());
        QVERIFY(QFileInfo::exists(QUrl(m_browser->arguments.first()).toLocalFile()));
        m_timers->advance(1s);
        QCOMPARE(failureOf(std::move(pending)), google::LoopbackListener::kTimedOut);
        // After the end, reopen returns false and launches nothing.
        QVERIFY(!m_signIn->reopen());
        QCOMPARE(m_browser->arguments.size(), 2);
    }

    // When the page file has been deleted, reopen writes a new file at a new path. cancel removes
    // that one too.
    void openingAgainWritesAFreshPageWhenTheFileIsGone() {
        makeComponent();
        m_browser->mode = FakeBrowser::Mode::Idle;
        auto pending = m_signIn->signIn();
        const QString first = QUrl(m_browser->arguments.first()).toLocalFile();
        QVERIFY(QFile::remove(first));
        QVERIFY(m_signIn->reopen());
        QTRY_COMPARE(m_browser->arguments.size(), 2);
        const QString second = QUrl(m_browser->arguments[1]).toLocalFile();
        QVERIFY(second != first);
        QCOMPARE(m_browser->opened.size(), 2);
        QCOMPARE(m_browser->opened[1], m_signIn->pendingAuthorizationUrl());
        QVERIFY(m_signIn->cancel());
        QVERIFY(endedCancelled(std::move(pending)));
        QVERIFY(!QFileInfo::exists(second));
    }

    // Other processes of this computer crowd the listener: many connections that say nothing and one
    // that pours out a body without end. The browser still brings its answer.
    void crowdedListenerStillServesTheBrowser() {
        // Sixty idle connections, plus one that sends its body 8 bytes per 1 ms timer tick. The
        // browser's post must still get through.
        makeComponent();
        m_browser->mode = FakeBrowser::Mode::Idle;
        auto pending = m_signIn->signIn();
        const quint16 port =
            quint16(QUrl(queryValue(m_browser->opened.value(0), QStringLiteral("redirect_uri"))).port());
        QVERIFY(port > 0);

        std::vector<RawClient> idle(60);
        for (RawClient &client : idle) {
            QVERIFY(client.connectTo(port));
            // Lets the listener accept each connection as it arrives.
            QCoreApplication::processEvents();
        }
        RawClient endless;
        QVERIFY(endless.connectTo(port));
        endless.send("POST /response HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
                     "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: 16000\r\n\r\n");
        QTimer pouring;
        int poured = 0;
        connect(&pouring, &QTimer::timeout, this, [&] {
            // Stops at 15992 bytes, just short of the declared 16000, so the body never completes.
            if (poured + 8 < 16000) {
                endless.send("aaaaaaaa");
                poured += 8;
            }
        });
        pouring.start(1);
        QCoreApplication::processEvents();

        await(m_browser->follow(m_browser->opened.first()));
        QCOMPARE(m_browser->pages.size(), 2);
        QCOMPARE(m_browser->pages[0].status, 200);
        QCOMPARE(m_browser->pages[1].status, 200);
        QVERIFY(m_browser->pages[1].body.contains("Credentials successfully verified."));
        QCOMPARE(await(std::move(pending)).id, kSub);
        // Confirms that bytes were still being poured while the sign-in ran.
        QVERIFY(poured > 0);
    }

    // Only a 401 signs the user out. Every other status or bad profile body fails the sign-in but
    // leaves the stores as they were.
    void profileFailures_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("signedOut");
        QTest::newRow("401") << 401 << QByteArray(R"({"error":"invalid_token"})")
                             << "Google refused the access token (HTTP 401)." << true;
        QTest::newRow("403") << 403 << QByteArray("{}") << "Could not read the Google profile (HTTP 403)."
                             << false;
        QTest::newRow("500") << 500 << QByteArray("oops") << "Could not read the Google profile (HTTP 500)."
                             << false;
        QTest::newRow("redirect") << 302 << QByteArray() << "Could not read the Google profile (HTTP 302)."
                                  << false;
        QTest::newRow("no subject") << 200 << QByteArray(R"({"email":"a@corp.test"})")
                                    << R"(Invalid user information from Google (no "sub").)" << false;
        QTest::newRow("subject not a text")
            << 200 << QByteArray(R"({"sub":5,"email":"a@corp.test"})")
            << R"(Invalid user information from Google ("sub" is not a text).)" << false;
        QTest::newRow("no e-mail") << 200 << QByteArray(R"({"sub":"1"})")
                                   << R"(Invalid user information from Google (no "email").)" << false;
        QTest::newRow("not json") << 200 << QByteArray("<html>")
                                  << "Invalid user information from Google (not JSON)." << false;
        QTest::newRow("list") << 200 << QByteArray("[]")
                              << "Invalid user information from Google (not an object)." << false;
    }

    void profileFailures() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        QFETCH(bool, signedOut);
        // Preloads a user and a session so the test can see whether the failure cleared them.
        m_plain->values.insert(QStringLiteral("user"), QStringLiteral("{}"));
        m_secrets->values.insert(SecretKeys::session, QStringLiteral("{}"));
        makeComponent();
        m_userInfo->setAnswer({.status = status, .body = body, .contentType = "application/json"});

        QCOMPARE(failureOf(m_signIn->signIn()), message);
        // A failed profile request stores no account, so authentication stays empty.
        QCOMPARE(m_signIn->storedAccountId(), std::nullopt);
        QCOMPARE(m_signIn->authentication(kSub), GoogleAuthentication{});
        if (signedOut) {
            QVERIFY(m_plain->values.isEmpty());
            QVERIFY(m_secrets->values.isEmpty());
        } else {
            // The tokens stay until a sign-out; they belong to no account yet.
            QCOMPARE(m_secrets->values.value(SecretKeys::googleAccessToken), m_browser->accessToken);
            QVERIFY(m_plain->values.contains(QStringLiteral("user")));
        }
    }

    // The server accepts the connection but never answers. After 29 fake seconds the request is
    // still waiting; the 30th ends it with a timeout.
    void profileRequestIsLimitedInTime() {
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        int accepted = 0;
        connect(&silent, &QTcpServer::newConnection, this, [&] {
            while (silent.nextPendingConnection())
                ++accepted;
        });
        makeComponent();
        GoogleDesktopSignIn::Settings limited = settings();
        limited.userInfoUrl = QUrl(QStringLiteral("http://127.0.0.1:%1/userinfo").arg(silent.serverPort()));
        // Built without the clock lambda, since expiry plays no part here.
        m_signIn = std::make_unique<GoogleDesktopSignIn>(limited, store(), m_browser, *m_timers);

        auto pending = m_signIn->signIn();
        QTRY_COMPARE(accepted, 1);
        m_timers->advance(29s);
        QVERIFY(!pending.isReady());
        m_timers->advance(1s);
        QCOMPARE(failureOf(std::move(pending)), QStringLiteral("The Google profile request timed out."));
    }

    // A sign-in, a sign-out and a second sign-in are queued. Each runs only after the one before
    // it has ended.
    void requestsRunInTheOrderTheyAreMade() {
        makeComponent();
        await(store().setString(GoogleDesktopSignIn::kAccountIdKey, QStringLiteral("earlier-account")));
        m_browser->mode = FakeBrowser::Mode::Idle;
        QStringList log;
        track(m_signIn->signIn(), QStringLiteral("first sign-in"), &log);
        track(m_signIn->signOut(), QStringLiteral("sign-out"), &log);
        track(m_signIn->signIn(), QStringLiteral("second sign-in"), &log);

        // Only the first request runs; the sign-out has not touched the store.
        QCOMPARE(m_browser->opened.size(), 1);
        QCOMPARE(queryValue(m_browser->opened[0], QStringLiteral("login_hint")),
                 QStringLiteral("earlier-account"));
        QCOMPARE(m_signIn->storedAccountId(), std::optional<QString>(QStringLiteral("earlier-account")));

        await(m_browser->follow(m_browser->opened[0]));
        // Following the first address ends it. The sign-out then runs, and only after that does
        // the second sign-in open the browser.
        QTRY_COMPARE(m_browser->opened.size(), 2);
        QCOMPARE(log, (QStringList{QStringLiteral("first sign-in"), QStringLiteral("sign-out")}));
        // The second sign-in comes after the sign-out: no account to hint at.
        QVERIFY(!QUrlQuery(m_browser->opened[1]).hasQueryItem(QStringLiteral("login_hint")));
        // The sign-out removed the first sign-in's tokens.
        QVERIFY(m_secrets->values.isEmpty());

        // The second sign-in, left idle, times out and is logged as failed.
        m_timers->advance(60s);
        QTRY_COMPARE(log.size(), 3);
        QCOMPARE(log.last(), QStringLiteral("second sign-in (failed)"));
    }

    // A sign-in refused by the launcher still lets the queued sign-out run after it.
    void failedSignInLetsTheNextRequestRun() {
        makeComponent();
        m_browser->mode = FakeBrowser::Mode::Refuse;
        QStringList log;
        track(m_signIn->signIn(), QStringLiteral("sign-in"), &log);
        track(m_signIn->signOut(), QStringLiteral("sign-out"), &log);
        QTRY_COMPARE(log, (QStringList{QStringLiteral("sign-in (failed)"), QStringLiteral("sign-out")}));
    }

    // ---- the provider ----

    void initialiseRemovesALeftRefreshToken_data() {
        QTest::addColumn<bool>("inPlainFile");
        QTest::newRow("secret store") << false;
        QTest::newRow("plain preferences file") << true;
    }

    // initialise deletes a refresh token found in either store and leaves the session and
    // isAuthorized values untouched.
    void initialiseRemovesALeftRefreshToken() {
        QFETCH(bool, inPlainFile);
        if (inPlainFile)
            m_plain->values.insert(SecretKeys::googleRefreshToken, QStringLiteral("1//left-over"));
        else
            m_secrets->values.insert(SecretKeys::googleRefreshToken, QStringLiteral("1//left-over"));
        m_secrets->values.insert(SecretKeys::session, QStringLiteral(R"({"access":"a","refresh":"r"})"));
        m_plain->values.insert(QStringLiteral("isAuthorized"), true);

        const auto provider = makeProvider();
        QVERIFY(!m_plain->values.contains(SecretKeys::googleRefreshToken));
        QVERIFY(!m_secrets->values.contains(SecretKeys::googleRefreshToken));
        QVERIFY(!store().contains(SecretKeys::googleRefreshToken));
        QVERIFY(m_secrets->values.contains(SecretKeys::session));
        QVERIFY(m_plain->values.contains(QStringLiteral("isAuthorized")));
    }

    // The provider signs out before it signs in, so the earlier user, session and login_hint are
    // all gone even though an account id was stored.
    void providerSignInSignsOutFirst() {
        m_plain->values.insert(GoogleDesktopSignIn::kAccountIdKey, QStringLiteral("earlier-account"));
        m_plain->values.insert(QStringLiteral("user"), QStringLiteral("{}"));
        m_secrets->values.insert(SecretKeys::session, QStringLiteral(R"({"access":"a","refresh":"r"})"));
        const auto provider = makeProvider();

        const std::optional<GoogleAccount> account = await(provider->signIn());
        QVERIFY(account);
        QCOMPARE(account->id, kSub);
        QCOMPARE(m_browser->opened.size(), 1);
        QCOMPARE(queryValue(m_browser->opened[0], QStringLiteral("client_id")), config().googleClientId);
        QVERIFY(!QUrlQuery(m_browser->opened[0]).hasQueryItem(QStringLiteral("login_hint")));
        QVERIFY(!m_plain->values.contains(QStringLiteral("user")));
        QVERIFY(!m_secrets->values.contains(SecretKeys::session));

        const GoogleAuthentication tokens = await(provider->authentication(*account));
        QCOMPARE(tokens.accessToken, std::optional<QString>(m_browser->accessToken));
        QCOMPARE(tokens.idToken, std::optional<QString>(m_browser->idToken));
    }

    // Sign-out clears both stores, including values written through the store after sign-in, and
    // authentication then returns nothing.
    void providerSignOutEmptiesTheWholeStore() {
        const auto provider = makeProvider();
        const std::optional<GoogleAccount> account = await(provider->signIn());
        await(store().setString(SecretKeys::session, QStringLiteral(R"({"access":"a","refresh":"r"})")));
        await(store().setBool(QStringLiteral("isAuthorized"), true));

        await(provider->signOut());
        QVERIFY(m_plain->values.isEmpty());
        QVERIFY(m_secrets->values.isEmpty());
        QVERIFY(store().keys().isEmpty());
        QCOMPARE(await(provider->authentication(*account)), GoogleAuthentication{});
    }

    // Before initialise, every call throws CorvaneError and the browser is never opened.
    void providerBeforeInitialiseFails() {
        openPreferences();
        GoogleSignInProviderImpl provider(config(), m_preferences, m_browser, *m_timers);
        QVERIFY_THROWS_EXCEPTION(CorvaneError, await(provider.signIn()));
        QVERIFY_THROWS_EXCEPTION(CorvaneError, await(provider.signOut()));
        QVERIFY_THROWS_EXCEPTION(CorvaneError, await(provider.authentication(GoogleAccount{})));
        QVERIFY(m_browser->opened.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestGoogleSignIn)
#include "tst_google_sign_in.moc"
