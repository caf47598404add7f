/*
 * Checks sign-in, the start-up authorization check and logout of AuthRepositoryImpl, wired to a
 * real SessionRepositoryImpl and AuthApiProviderImpl and to fakes for Google sign-in, the identity
 * server, the session API, the user provider and device info, all writing to one shared Journal.
 * Each test builds a fresh Rig, seeds the preferences store, and may arm a failure or a Gate on
 * one fake. It then runs a repository call through await or a detached coroutine and compares the
 * journal of remote calls and the keys left in the store. Gates hold a fake's call open so two
 * sign-ins or logouts can overlap, and FakeTimerSource lets the logout time limit run out without
 * real waiting.
 */
#include "await.h"
#include "core/exceptions/app_exception.h"
#include "data/auth/auth_api_provider_impl.h"
#include "data/auth/auth_repository_impl.h"
#include "data/session/session_repository_impl.h"
#include "fake_timer_source.h"
#include "gate.h"
#include "preferences_fixture.h"
#include "session_fakes.h"

#include <QTest>

using namespace corvane;
using namespace corvane::testing;
using namespace Qt::StringLiterals;
using backend::authorization::AuthSession;

namespace {

// Device info source whose answer and failure each test sets directly; it keeps a reference to the
// rig's journal, so it must not outlive that Journal.
class FakeDeviceInfo final : public DeviceInfoService {
public:
    explicit FakeDeviceInfo(Journal &journal) : DeviceInfoService(nullptr, nullptr), m_journal(journal) {}

    // Default answer; signInStoresSessionAndUser expects these same field values to reach the
    // backend login as a backend::devices::DeviceInfo.
    DeviceInfo info{{.serialNumber = u"C02X"_s,
                     .udid = u""_s,
                     .model = u"Mac14,2"_s,
                     .name = u"Ann's Mac"_s,
                     .system = OperatingSystem::macos}};
    // When set, getDeviceInfo raises it after journaling, which is how the "no serial number" row
    // stops sign-in at step five.
    std::exception_ptr failure;

    QCoro::Task<DeviceInfo> getDeviceInfo() override {
        // Journaling comes before the failure check, so a failing call still counts as a step in
        // the expected journal prefix.
        m_journal << u"device"_s;
        raiseIfSet(failure);
        // Returns a copy of the member, leaving info as it was for any later call.
        co_return std::as_const(info);
    }

private:
    Journal &m_journal;
};

// The sign-in services with fakes at every remote party, on a clock that stands at kNow.
struct Rig {
    // Declared first, so it is built before and destroyed after every fake that holds a reference
    // to it.
    Journal journal;
    // One preferences object shared by the Google fake, the session API fake, the session
    // repository and the auth repository, so persistedKeys sees what any of them writes.
    PreferencesFixture store;
    std::shared_ptr<FakeGoogleSignIn> google;
    std::shared_ptr<FakeKeycloak> keycloak;
    std::shared_ptr<FakeSessionApi> sessionApi;
    std::shared_ptr<FakeUserProvider> users;
    std::shared_ptr<FakeDeviceInfo> device;
    std::shared_ptr<AuthRepositoryImpl> repository;
    // Timer source handed to the session repository; theBackendLogOutHasATimeLimit advances it by
    // hand instead of waiting.
    FakeTimerSource timers;

    // The fakes are made in the initializer list; the session and auth repositories need all of
    // them, so they are made in the body.
    Rig()
        : google(std::make_shared<FakeGoogleSignIn>(journal, store.preferences)),
          keycloak(std::make_shared<FakeKeycloak>(journal)),
          sessionApi(std::make_shared<FakeSessionApi>(journal, store.preferences)),
          users(std::make_shared<FakeUserProvider>(journal)),
          device(std::make_shared<FakeDeviceInfo>(journal)) {
        // The lifetime helper reads a clock fixed at kNow, so the token ages in startUpCheck are
        // exact offsets from that moment.
        auto sessions = std::make_shared<SessionRepositoryImpl>(
            sessionApi, keycloak, store.preferences, SessionLifeTimeHelper([] { return atSeconds(kNow); }),
            &timers);
        // The repository reaches Google only through AuthApiProviderImpl and sessions only through
        // SessionRepositoryImpl, so both real layers run in every test.
        repository = std::make_shared<AuthRepositoryImpl>(
            store.preferences, std::make_shared<AuthApiProviderImpl>(google), sessions, users, device);
    }

    // Reads the raw text under "session", not the typed getter, so startUpCheck can compare stored
    // text that does not parse, such as "[]".
    std::optional<QString> storedSession() const {
        return store.preferences->store().getString(u"session"_s);
    }
};

// Builds the serialized text the store keeps for a session, so startUpCheck can seed and compare
// raw strings.
QString sessionText(const QString &access, const QString &refresh) {
    return AuthSession({.access = access, .refresh = refresh}).toString();
}

// What a failure looks like to the sign-in screen.
QString raisedBy(QCoro::Task<> task) {
    try {
        await(std::move(task));
    } catch (const AppException &error) {
        return error.toString();
    } catch (const std::exception &) {
        return u"not an AppException"_s;
    }
    return {};
}

// Detached so a test can start a logout, leave it waiting on a Gate, and see the flag change only
// when the logout ends.
QCoro::Task<> logOutInto(AuthRepository *repository, bool *done) {
    co_await repository->logOut();
    *done = true;
}

// Records "done" or the error text, so no exception escapes a coroutine that nobody awaits.
QCoro::Task<> signInInto(AuthRepository *repository, QString *raised) {
    try {
        co_await repository->signIn();
        *raised = u"done"_s;
    } catch (const std::exception &error) {
        *raised = QString::fromUtf8(error.what());
    }
}

// The eight journal entries of a successful sign-in, in order; failing rows expect only its first
// steps entries. The Google sign-out comes first, so an older session is cleared before the new
// sign-in begins.
const QStringList kFullSignIn{
    u"google.signOut"_s,
    u"google.signedOut"_s,
    u"google.signIn"_s,
    u"google.authentication sub-1"_s,
    u"device"_s,
    u"keycloak.startSession google-access"_s,
    u"backend.login kc-access"_s,
    u"backend.me"_s,
};

} // namespace

class TestAuthRepository : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row names either the step to fail (failAt) or the store keys whose writes fail, plus
    // the text raisedBy should return, how much of kFullSignIn runs, and which keys stay
    // persisted.
    void signInStepsAndWhatTheyLeave_data() {
        QTest::addColumn<QString>("failAt");
        QTest::addColumn<QStringList>("failingKeys");
        QTest::addColumn<QString>("raised");
        QTest::addColumn<int>("steps"); // how much of the full journal ran
        QTest::addColumn<QStringList>("persisted");
        const QStringList google{u"google.tokens"_s};
        // Success leaves exactly four keys; the old session the test seeds has been replaced, not
        // kept beside them.
        QTest::newRow("completed") << QString() << QStringList() << QString() << 8
                                   << QStringList{u"google.tokens"_s, u"isAuthorized"_s, u"session"_s,
                                                  u"user"_s};
        // With no account, sign-in stops after google.signIn, and the store is empty because the
        // Google sign-out had already removed the old session.
        QTest::newRow("no account chosen")
            << u"account"_s << QStringList() << u"AppException: Google user is empty"_s << 3 << QStringList();
        // A missing access token surfaces as something other than an AppException, while the
        // Google tokens written during sign-in stay behind.
        QTest::newRow("no Google access token")
            << u"accessToken"_s << QStringList() << u"not an AppException"_s << 4 << google;
        QTest::newRow("no serial number")
            << u"device"_s << QStringList()
            << u"AppException: Exception: Failed to get device info: Exception: Failed to get serialNumber: "
               "Exception: serialNumber is null"_s
            << 5 << google;
        QTest::newRow("identity server rejects")
            << u"identity"_s << QStringList()
            << u"AppException: The request returned an invalid status code of 400."_s << 6 << google;
        // An UnauthorizedException built without a message leaves only "AppException" as the text.
        QTest::newRow("identity server unreachable")
            << u"identityWithoutMessage"_s << QStringList() << u"AppException"_s << 6 << google;
        QTest::newRow("backend login fails")
            << u"login"_s << QStringList() << u"AppException: Connection refused"_s << 7 << google;
        // Every remote step up to backend.login runs, but the failed session write stops the flow
        // before backend.me.
        QTest::newRow("session cannot be stored")
            << QString() << QStringList{u"session"_s}
            << u"AppException: Exception: Writing \"session\" failed"_s << 7 << google;
        // The profile fails after the session was stored: the session stays, but neither the user
        // nor the isAuthorized flag is written.
        QTest::newRow("profile fails")
            << u"profile"_s << QStringList() << u"UnauthorizedException: token expired"_s << 8
            << QStringList{u"google.tokens"_s, u"session"_s};
        QTest::newRow("user cannot be stored")
            << QString() << QStringList{u"user"_s} << u"AppException: Failed to save user data"_s << 8
            << QStringList{u"google.tokens"_s, u"session"_s};
        // The user and flag rows raise the same message; this row keeps "user" and the previous
        // one lacks "isAuthorized", which shows the user is written before the flag.
        QTest::newRow("flag cannot be stored")
            << QString() << QStringList{u"isAuthorized"_s} << u"AppException: Failed to save user data"_s << 8
            << QStringList{u"google.tokens"_s, u"session"_s, u"user"_s};
    }
    void signInStepsAndWhatTheyLeave() {
        QFETCH(QString, failAt);
        QFETCH(QStringList, failingKeys);
        QFETCH(QString, raised);
        QFETCH(int, steps);
        QFETCH(QStringList, persisted);
        Rig rig;
        // Left by an earlier sign-in: the Google step must empty the store first.
        await(rig.store.preferences->setSession(AuthSession({.access = u"old"_s, .refresh = u"old"_s})));
        // Arms the failing writes before any fake is touched, so even the first store write of the
        // sign-in can fail.
        rig.store.failWritesOf(failingKeys);
        // At most one fake is armed per row; an empty failAt leaves every remote call succeeding.
        if (failAt == u"account"_s)
            rig.google->account.reset();
        else if (failAt == u"accessToken"_s)
            rig.google->accessToken.reset();
        else if (failAt == u"device"_s)
            rig.device->failure = std::make_exception_ptr(CorvaneError(
                u"Failed to get device info: Exception: Failed to get serialNumber: Exception: serialNumber is null"_s));
        else if (failAt == u"identity"_s)
            rig.keycloak->startFailure = std::make_exception_ptr(
                BadRequestException(u"The request returned an invalid status code of 400."_s));
        else if (failAt == u"identityWithoutMessage"_s)
            rig.keycloak->startFailure = std::make_exception_ptr(UnauthorizedException());
        else if (failAt == u"login"_s)
            rig.sessionApi->startFailure =
                std::make_exception_ptr(ConnectionRefusedException(u"Connection refused"_s));
        else if (failAt == u"profile"_s)
            rig.users->failure = std::make_exception_ptr(UnauthorizedException(u"token expired"_s));

        QCOMPARE(raisedBy(rig.repository->signIn()), raised);
        // first(steps) turns the step count into the expected prefix; for example, 5 gives the
        // four Google entries plus "device".
        QCOMPARE(rig.journal, kFullSignIn.first(steps));
        QCOMPARE(rig.store.persistedKeys(), persisted);
    }

    void signInStoresSessionAndUser() {
        Rig rig;
        await(rig.repository->signIn());
        // The device fields must reach the backend login unchanged, converted to the backend's own
        // DeviceInfo type.
        QCOMPARE(rig.sessionApi->loginDevice,
                 backend::devices::DeviceInfo({.serialNumber = u"C02X"_s,
                                               .udid = u""_s,
                                               .model = u"Mac14,2"_s,
                                               .name = u"Ann's Mac"_s,
                                               .system = backend::devices::OperatingSystem::macos}));
        // The stored session must equal the one the session API issued.
        QCOMPARE(rig.store.preferences->getSession(), std::optional<AuthSession>(rig.sessionApi->issued));
        QCOMPARE(rig.store.preferences->getUser(), std::optional<User>(rig.users->user));
        QVERIFY(await(rig.repository->isAuthorized()));
    }

    // A second sign-in asked for while the first waits in the browser starts only when the first ends,
    // so their store writes never mix.
    void signInsRunOneAfterTheOther() {
        Rig rig;
        Gate browser;
        // Holds the first sign-in inside the Google browser step until open() is called.
        rig.google->signInGate = &browser;
        QString first, second;
        auto a = signInInto(rig.repository.get(), &first);
        auto b = signInInto(rig.repository.get(), &second);
        // Both coroutines run as far as they can; only one set of three Google entries appears, so
        // the second sign-in is waiting for the first.
        QCoreApplication::processEvents();
        QCOMPARE(rig.journal, (QStringList{u"google.signOut"_s, u"google.signedOut"_s, u"google.signIn"_s}));
        browser.open();
        // QTRY keeps the event loop running until the second sign-in, which can only start after
        // the first, reports done.
        QTRY_COMPARE(second, u"done"_s);
        QCOMPARE(first, u"done"_s);
        // Two whole sign-ins back to back, with no entries interleaved.
        QCOMPARE(rig.journal, kFullSignIn + kFullSignIn);
    }

    // Rows seed the stored session text, the user and the authorized flag, may fail one refresh
    // request, and state the isAuthorized answer, the requests it makes and the session text left
    // stored.
    void startUpCheck_data() {
        QTest::addColumn<QString>("session"); // stored text, or none
        QTest::addColumn<QString>("user");    // "stored", "none" or "unreadable"
        QTest::addColumn<bool>("flag");
        QTest::addColumn<QString>("failing"); // which refresh request fails
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QStringList>("requests");
        QTest::addColumn<QString>("storedAfter");

        // A refresh token valid for an hour past kNow.
        const QString longRefresh = refreshToken(kNow + 3600);
        // These access tokens all last 300 s: fresh has 240 s left, nearEnd 20 s, and expired ran
        // out 10 s ago. The rows show that 20 s left already triggers a refresh, while 240 s does
        // not.
        const QString fresh = sessionText(accessToken(kNow - 60, kNow + 240), longRefresh);
        const QString nearEnd = sessionText(accessToken(kNow - 280, kNow + 20), longRefresh);
        const QString expired = sessionText(accessToken(kNow - 310, kNow - 10), longRefresh);
        // The refresh token ran out 100 s ago, so the rows expect no request and a false answer.
        const QString bothExpired =
            sessionText(accessToken(kNow - 4000, kNow - 3700), refreshToken(kNow - 100));
        // The refresh token is 1 s past its end while the access token still has 240 s; the rows
        // expect true and no refresh.
        const QString refreshGone = sessionText(accessToken(kNow - 60, kNow + 240), refreshToken(kNow - 1));
        // An access token without three dot-separated parts cannot be read, so the answer is false
        // and nothing is requested.
        const QString unreadable = sessionText(u"abc.def"_s, longRefresh);
        // What a refresh must store: a new 300 s access token starting at kNow and a refresh token
        // an hour ahead.
        const QString renewed = sessionText(accessToken(kNow, kNow + 300), refreshToken(kNow + 3600));
        // The two refresh requests in order: the identity server with the old refresh token, then
        // the backend with the identity server's access token.
        const QStringList refreshed{u"keycloak.refreshSession "_s + longRefresh,
                                    u"backend.refreshToken kc-access"_s};
        const QString stored = u"stored"_s;

        QTest::newRow("nothing stored")
            << QString() << stored << true << QString() << false << QStringList() << QString();
        QTest::newRow("fresh session")
            << fresh << stored << true << QString() << true << QStringList() << fresh;
        QTest::newRow("no user") << fresh << u"none"_s << true << QString() << false << QStringList()
                                 << fresh;
        QTest::newRow("unreadable user")
            << fresh << u"unreadable"_s << true << QString() << false << QStringList() << fresh;
        QTest::newRow("flag absent") << fresh << stored << false << QString() << false << QStringList()
                                     << fresh;
        QTest::newRow("near its end")
            << nearEnd << stored << true << QString() << true << refreshed << renewed;
        // The flag only decides the answer; the refresh still runs and stores renewed.
        QTest::newRow("near its end, flag absent: refreshed all the same")
            << nearEnd << stored << false << QString() << false << refreshed << renewed;
        // A failed refresh of an expired session still answers true and keeps the old text; when
        // the identity server fails, the backend is never asked.
        QTest::newRow("expired, identity server unreachable")
            << expired << stored << true << u"identity"_s << true << refreshed.first(1) << expired;
        QTest::newRow("expired, backend refresh fails")
            << expired << stored << true << u"backend"_s << true << refreshed << expired;
        QTest::newRow("both tokens expired")
            << bothExpired << stored << true << QString() << false << QStringList() << bothExpired;
        QTest::newRow("refresh token expired, access token fresh")
            << refreshGone << stored << true << QString() << true << QStringList() << refreshGone;
        QTest::newRow("access token not three parts")
            << unreadable << stored << true << QString() << false << QStringList() << unreadable;
        // Valid JSON that is not an object gives false and is left stored as it was.
        QTest::newRow("session not an object")
            << u"[]"_s << stored << true << QString() << false << QStringList() << u"[]"_s;
    }
    void startUpCheck() {
        QFETCH(QString, session);
        QFETCH(QString, user);
        QFETCH(bool, flag);
        QFETCH(QString, failing);
        QFETCH(bool, answer);
        QFETCH(QStringList, requests);
        QFETCH(QString, storedAfter);
        Rig rig;
        PreferencesStore &store = rig.store.preferences->store();
        // Writes raw text, so rows can seed sessions the typed setter could not produce.
        if (!session.isEmpty())
            await(store.setString(u"session"_s, session));
        if (user == u"stored"_s)
            await(rig.store.preferences->setUser(rig.users->user));
        else if (user == u"unreadable"_s)
            await(store.setString(u"user"_s,
                                  uR"({"hrmId":"12","firstName":"A","lastName":"B","email":"e"})"_s));
        if (flag)
            await(rig.store.preferences->setAuthorized());
        if (failing == u"identity"_s)
            rig.keycloak->refreshFailure = std::make_exception_ptr(UnauthorizedException());
        else if (failing == u"backend"_s)
            rig.sessionApi->refreshFailure =
                std::make_exception_ptr(ConnectionRefusedException(u"refused"_s));

        // isAuthorized both answers and triggers any refresh, so the journal and the stored text
        // are read after it.
        QCOMPARE(await(rig.repository->isAuthorized()), answer);
        QCOMPARE(rig.journal, requests);
        QCOMPARE(rig.storedSession().value_or(QString()), storedAfter);
    }

    // Without a session the backend logout is skipped, and a failing backend or identity step
    // still lets the Google sign-out run.
    void logOut_data() {
        QTest::addColumn<bool>("sessionStored");
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QStringList>("journal");
        const QStringList withSession{u"keycloak.endSession"_s, u"backend.logout with session"_s,
                                      u"google.signOut"_s, u"google.signedOut"_s};
        QTest::newRow("signed in") << true << QString() << withSession;
        QTest::newRow("no stored session")
            << false << QString()
            << QStringList{u"keycloak.endSession"_s, u"google.signOut"_s, u"google.signedOut"_s};
        QTest::newRow("backend unreachable") << true << u"backend"_s << withSession;
        QTest::newRow("identity step fails") << true << u"identity"_s << withSession;
    }
    void logOut() {
        QFETCH(bool, sessionStored);
        QFETCH(QString, failing);
        QFETCH(QStringList, journal);
        Rig rig;
        // Seeds Google tokens under the fake's own key, so the check below shows that logout
        // removes them too.
        await(rig.store.preferences->store().setString(FakeGoogleSignIn::kTokensKey, u"{}"_s));
        if (sessionStored)
            await(rig.store.preferences->setSession(rig.sessionApi->issued));
        await(rig.store.preferences->setUser(rig.users->user));
        await(rig.store.preferences->setAuthorized());
        if (failing == u"backend"_s)
            rig.sessionApi->endFailure = std::make_exception_ptr(ConnectionRefusedException(u"refused"_s));
        else if (failing == u"identity"_s)
            rig.keycloak->endFailure = std::make_exception_ptr(CorvaneError(u"gone"_s));

        // Logout must end without raising, even when a request fails.
        await(rig.repository->logOut());
        QCOMPARE(rig.journal, journal);
        // Both views of the store the fixture offers must be empty afterwards.
        QCOMPARE(rig.store.persistedKeys(), QStringList());
        QCOMPARE(rig.store.preferences->store().keys(), QStringList());
    }

    // A double click: one backend logout, and the second request ends at once.
    void aSecondLogOutWhileOneRunsIsIgnored() {
        Rig rig;
        await(rig.store.preferences->setSession(rig.sessionApi->issued));
        Gate backend;
        // The backend logout waits on this gate, so the first logout stays in progress.
        rig.sessionApi->endGate = &backend;
        bool first = false, second = false;
        // QCoro tasks start eagerly, so this logout runs up to the gated backend call before the
        // next line; the returned task is dropped.
        logOutInto(rig.repository.get(), &first);
        logOutInto(rig.repository.get(), &second);
        // The second logout has already finished while the first is still held.
        QVERIFY(second);
        QVERIFY(!first);
        backend.open();
        QTRY_VERIFY(first);
        QCOMPARE(rig.journal.count(u"backend.logout with session"_s), 1);
        QCOMPARE(rig.store.persistedKeys(), QStringList());

        // Once it is over, a logout is a logout again.
        await(rig.store.preferences->setSession(rig.sessionApi->issued));
        // With the first logout over, a new one must reach the backend again.
        await(rig.repository->logOut());
        QCOMPARE(rig.journal.count(u"backend.logout with session"_s), 2);
    }

    // The backend answers the logout late; meanwhile the employee signs in again. The late clearing
    // must not wipe the new sign-in.
    void aLateLogOutLeavesALaterSignInsStore() {
        Rig rig;
        await(rig.store.preferences->setSession(AuthSession({.access = u"old"_s, .refresh = u"old"_s})));
        Gate backend;
        rig.sessionApi->endGate = &backend;
        bool loggedOut = false;
        // Logout stops at the gated backend call, and the sign-in below runs to the end while it
        // waits.
        logOutInto(rig.repository.get(), &loggedOut);
        await(rig.repository->signIn());
        backend.open();
        QTRY_VERIFY(loggedOut);
        // After the late logout finishes, all four keys of the sign-in and the issued session must
        // still be there.
        QCOMPARE(rig.store.persistedKeys(),
                 (QStringList{u"google.tokens"_s, u"isAuthorized"_s, u"session"_s, u"user"_s}));
        QCOMPARE(rig.store.preferences->getSession(), std::optional<AuthSession>(rig.sessionApi->issued));
        QVERIFY(await(rig.repository->isAuthorized()));
    }

    // A backend that never answers the logout does not hold the logout for ever.
    void theBackendLogOutHasATimeLimit() {
        Rig rig;
        await(rig.store.preferences->setSession(rig.sessionApi->issued));
        Gate never;
        rig.sessionApi->endGate = &never;
        bool loggedOut = false;
        logOutInto(rig.repository.get(), &loggedOut);
        // One millisecond short of the limit the logout must still be pending; the next
        // millisecond ends it.
        rig.timers.advance(SessionRepositoryImpl::kLogoutTimeLimit - std::chrono::milliseconds(1));
        QCoreApplication::processEvents();
        QVERIFY(!loggedOut);
        rig.timers.advance(std::chrono::milliseconds(1));
        QTRY_VERIFY(loggedOut);
        QCOMPARE(rig.store.persistedKeys(), QStringList());
        // The backend answers at last: the abandoned call ends (and frees what it holds).
        never.open();
        // Lets the abandoned coroutine run to its end now that its call has answered.
        QCoreApplication::processEvents();
    }

    // An ended session empties the store without asking any server.
    void forgettingTheSessionAsksNoServer() {
        Rig rig;
        await(rig.store.preferences->setSession(rig.sessionApi->issued));
        await(rig.store.preferences->setUser(rig.users->user));
        await(rig.store.preferences->setAuthorized());
        await(rig.repository->forgetSession());
        // Only the Google sign-out is journaled, and every key is removed.
        QCOMPARE(rig.journal, (QStringList{u"google.signOut"_s, u"google.signedOut"_s}));
        QCOMPARE(rig.store.persistedKeys(), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestAuthRepository)
#include "tst_auth_repository.moc"
