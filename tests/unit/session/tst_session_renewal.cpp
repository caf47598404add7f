#include "await.h"
#include "backend_client/authorization_client/auth_exception.h"
#include "core/exceptions/endpoint_call_exception.h"
#include "core/exceptions/error_handler.h"
#include "core/network/api_http_error.h"
#include "data/device/device_provider.h"
#include "data/device/device_repository_impl.h"
#include "data/session/session_keeper.h"
#include "data/session/session_refusal.h"
#include "data/session/session_repository_impl.h"
#include "fake_timer_source.h"
#include "gate.h"
#include "preferences_fixture.h"
#include "session_fakes.h"

#include <QTest>

using namespace corvane;
using namespace corvane::testing;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using backend::authorization::AuthSession;

Q_DECLARE_METATYPE(std::exception_ptr)
Q_DECLARE_METATYPE(corvane::SessionRenewal)

namespace {

// A failure as the program's mapping hands it on: the mapped AppException with its cause.
std::exception_ptr mapped(std::exception_ptr raw) {
    return ErrorHandler::map(std::move(raw));
}

std::exception_ptr identityAnswer(int status) {
    return mapped(std::make_exception_ptr(
        ApiHttpError(u"The request returned an invalid status code of %1."_s.arg(status), status)));
}

std::exception_ptr backendAnswer(int status) {
    return mapped(std::make_exception_ptr(EndpointCallException(u"refused"_s, status)));
}

std::exception_ptr backendAuthError() {
    return mapped(std::make_exception_ptr(backend::authorization::AuthException(
        {.message = u"The identity refresh token is not valid"_s,
         .errorType = backend::authorization::AuthExceptionType::tokenNotValid})));
}

// A session issued at `issuedAt` whose access token lives `lifetime` seconds and whose refresh token
// a day.
AuthSession sessionIssuedAt(qint64 issuedAt, qint64 lifetime = 20) {
    return AuthSession(
        {.access = accessToken(issuedAt, issuedAt + lifetime), .refresh = refreshToken(issuedAt + 86'400)});
}

// The session repository over fakes of both servers, on a wall clock the test moves by hand and
// timers it advances: the two move apart as they do across a sleep.
struct Rig {
    Journal journal;
    PreferencesFixture store;
    std::shared_ptr<FakeKeycloak> keycloak = std::make_shared<FakeKeycloak>(journal);
    std::shared_ptr<FakeSessionApi> sessionApi = std::make_shared<FakeSessionApi>(journal, store.preferences);
    FakeTimerSource timers;
    qint64 now = kNow;
    std::shared_ptr<SessionRepositoryImpl> sessions = std::make_shared<SessionRepositoryImpl>(
        sessionApi, keycloak, store.preferences, SessionLifeTimeHelper([this] { return atSeconds(now); }),
        &timers);

    explicit Rig(const AuthSession &stored = sessionIssuedAt(kNow)) {
        await(store.preferences->setSession(stored));
        issueFrom(kNow);
    }

    // What the backend hands out at its next renewal: a pair issued at `issuedAt`.
    void issueFrom(qint64 issuedAt) { sessionApi->issued = sessionIssuedAt(issuedAt); }

    // Moves both clocks together, as time passes while the computer is awake.
    void pass(std::chrono::seconds duration) {
        now += duration.count();
        timers.advance(duration);
        QCoreApplication::processEvents();
    }

    int renewals() const { return int(journal.count(u"backend.refreshToken kc-access"_s)); }
    std::optional<AuthSession> stored() const { return store.preferences->getSession(); }
};

class FakeDevices final : public DeviceProvider {
public:
    QList<std::exception_ptr> failures;
    int calls = 0;

    QCoro::Task<QList<Device>> fetchDevices() override {
        ++calls;
        if (!failures.isEmpty())
            std::rethrow_exception(failures.takeFirst());
        co_return QList<Device>();
    }
};

class FakeRenewer final : public SessionRenewer {
public:
    bool renews = true;
    int asked = 0;
    QCoro::Task<bool> renewRefusedSession() override {
        ++asked;
        co_return renews;
    }
};

} // namespace

class TestSessionRenewal : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Which failures mean only a new sign-in can help.
    void refusals_data() {
        QTest::addColumn<std::exception_ptr>("failure");
        QTest::addColumn<bool>("refused");
        QTest::newRow("identity server 400 (invalid_grant)") << identityAnswer(400) << true;
        QTest::newRow("identity server 401 (invalid_client)") << identityAnswer(401) << true;
        QTest::newRow("identity server 500") << identityAnswer(500) << false;
        QTest::newRow("identity server 503") << identityAnswer(503) << false;
        QTest::newRow("identity server silent")
            << mapped(std::make_exception_ptr(ApiHttpError(std::nullopt, std::nullopt))) << false;
        QTest::newRow("backend 401") << backendAnswer(401) << true;
        QTest::newRow("backend 403") << backendAnswer(403) << true;
        QTest::newRow("backend 400") << backendAnswer(400) << false;
        QTest::newRow("backend 500") << backendAnswer(500) << false;
        QTest::newRow("backend's authorization error") << backendAuthError() << true;
        QTest::newRow("backend refused the connection")
            << mapped(std::make_exception_ptr(ConnectionRefusedException(u"Connection refused"_s))) << false;
        // Made without a cause, as a 401-class failure with no answer is: not a refusal.
        QTest::newRow("unauthorized without a cause")
            << std::make_exception_ptr(UnauthorizedException()) << false;
        QTest::newRow("a plain failure") << std::make_exception_ptr(CorvaneError(u"x"_s)) << false;
        QTest::newRow("nothing") << std::exception_ptr() << false;
    }
    void refusals() {
        QFETCH(std::exception_ptr, failure);
        QTEST(isSessionRefusal(failure), "refused");
    }

    // The mapping keeps what it mapped from, without changing what the user reads.
    void mappedFailuresKeepTheirCause() {
        const std::exception_ptr failure = identityAnswer(400);
        try {
            std::rethrow_exception(failure);
        } catch (const BadRequestException &error) {
            QCOMPARE(error.message(),
                     std::optional(u"The request returned an invalid status code of 400."_s));
            QVERIFY(error.cause());
        }
    }

    void renewalOutcomes_data() {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<std::exception_ptr>("failure");
        QTest::addColumn<SessionRenewal>("outcome");
        QTest::addColumn<int>("requests");
        QTest::newRow("renewed") << QString() << std::exception_ptr() << SessionRenewal::renewed << 2;
        QTest::newRow("identity server: invalid_grant")
            << u"identity"_s << identityAnswer(400) << SessionRenewal::ended << 1;
        QTest::newRow("identity server: unknown client")
            << u"identity"_s << identityAnswer(401) << SessionRenewal::ended << 1;
        QTest::newRow("identity server: 500")
            << u"identity"_s << identityAnswer(500) << SessionRenewal::failed << 1;
        QTest::newRow("identity server: no answer")
            << u"identity"_s << mapped(std::make_exception_ptr(ApiHttpError(std::nullopt, std::nullopt)))
            << SessionRenewal::failed << 1;
        QTest::newRow("backend: 401") << u"backend"_s << backendAnswer(401) << SessionRenewal::ended << 2;
        QTest::newRow("backend: 403") << u"backend"_s << backendAnswer(403) << SessionRenewal::ended << 2;
        QTest::newRow("backend: authorization error")
            << u"backend"_s << backendAuthError() << SessionRenewal::ended << 2;
        QTest::newRow("backend: unreachable")
            << u"backend"_s << mapped(std::make_exception_ptr(ConnectionRefusedException(u"refused"_s)))
            << SessionRenewal::failed << 2;
    }
    void renewalOutcomes() {
        QFETCH(QString, failing);
        QFETCH(std::exception_ptr, failure);
        QFETCH(SessionRenewal, outcome);
        QFETCH(int, requests);
        Rig rig;
        const AuthSession before = *rig.stored();
        if (failing == u"identity"_s)
            rig.keycloak->refreshFailure = failure;
        else if (failing == u"backend"_s)
            rig.sessionApi->refreshFailure = failure;

        QCOMPARE(await(rig.sessions->renewSession()), outcome);
        QCOMPARE(rig.journal.size(), requests);
        // Only a renewal replaces the pair; a refused or failed one leaves it for the caller to judge.
        QCOMPARE(*rig.stored(), outcome == SessionRenewal::renewed ? rig.sessionApi->issued : before);
    }

    void renewalWithoutWhatItNeeds_data() {
        QTest::addColumn<QString>("stored");
        QTest::newRow("nothing stored") << QString();
        QTest::newRow("refresh token expired")
            << AuthSession({.access = accessToken(kNow - 300, kNow - 10), .refresh = refreshToken(kNow - 1)})
                   .toString();
        QTest::newRow("refresh token unreadable")
            << AuthSession({.access = accessToken(kNow - 300, kNow - 10), .refresh = u"abc"_s}).toString();
    }
    void renewalWithoutWhatItNeeds() {
        QFETCH(QString, stored);
        Rig rig;
        await(rig.store.preferences->store().remove(u"session"_s));
        if (!stored.isEmpty())
            await(rig.store.preferences->store().setString(u"session"_s, stored));
        QCOMPARE(await(rig.sessions->renewSession()), SessionRenewal::ended);
        QCOMPARE(rig.journal, QStringList()); // no server is asked
    }

    // A logout or a new sign-in while the servers answer: the renewed pair of the old session must not
    // be put over what is stored by then.
    void aSessionChangedDuringItsRenewalIsLeftAlone_data() {
        QTest::addColumn<bool>("signedInAgain");
        QTest::addColumn<SessionRenewal>("outcome");
        QTest::newRow("logged out") << false << SessionRenewal::ended;
        QTest::newRow("signed in again") << true << SessionRenewal::renewed;
    }
    void aSessionChangedDuringItsRenewalIsLeftAlone() {
        QFETCH(bool, signedInAgain);
        Rig rig;
        Gate identity;
        rig.keycloak->refreshGate = &identity;
        std::optional<SessionRenewal> outcome;
        const auto renewInto = [](SessionRepository *sessions,
                                  std::optional<SessionRenewal> *into) -> QCoro::Task<> {
            *into = co_await sessions->renewSession();
        };
        renewInto(rig.sessions.get(), &outcome);
        const AuthSession newer = sessionIssuedAt(kNow + 5, 300);
        if (signedInAgain)
            await(rig.store.preferences->setSession(newer));
        else
            await(rig.store.preferences->store().remove(u"session"_s));
        identity.open();
        QTRY_VERIFY(outcome);
        QTEST(*outcome, "outcome");
        QCOMPARE(rig.stored(), signedInAgain ? std::optional(newer) : std::nullopt);
    }

    // Everything that needs a renewal while one runs waits for that one.
    void oneRenewalAtATime() {
        Rig rig;
        Gate identity;
        rig.keycloak->refreshGate = &identity;
        QList<SessionRenewal> outcomes;
        const auto renewInto = [](SessionRepository *sessions, QList<SessionRenewal> *into) -> QCoro::Task<> {
            into->append(co_await sessions->renewSession());
        };
        renewInto(rig.sessions.get(), &outcomes);
        renewInto(rig.sessions.get(), &outcomes);
        renewInto(rig.sessions.get(), &outcomes);
        QCoreApplication::processEvents();
        QCOMPARE(rig.journal.size(), 1);
        identity.open();
        QTRY_COMPARE(outcomes.size(), 3);
        QCOMPARE(outcomes, QList<SessionRenewal>(3, SessionRenewal::renewed));
        QCOMPARE(rig.renewals(), 1);

        // The next ask after it is a renewal of its own.
        QCOMPARE(await(rig.sessions->renewSession()), SessionRenewal::renewed);
        QCOMPARE(rig.renewals(), 2);
    }

    // When the start-up rule (a tenth of the lifetime left, in whole seconds) will say "refresh".
    void timeUntilRenewal_data() {
        QTest::addColumn<qint64>("issuedAt");
        QTest::addColumn<qint64>("lifetime");
        QTest::addColumn<qint64>("expected"); // ms, or -1 for none
        QTest::newRow("just issued, 20 s") << kNow << qint64(20) << qint64(18'000);
        QTest::newRow("just issued, 300 s") << kNow << qint64(300) << qint64(270'000);
        QTest::newRow("just issued, 25 s: a tenth rounded up") << kNow << qint64(25) << qint64(22'000);
        QTest::newRow("halfway") << kNow - 150 << qint64(300) << qint64(120'000);
        QTest::newRow("within the last tenth") << kNow - 280 << qint64(300) << qint64(0);
        QTest::newRow("expired") << kNow - 400 << qint64(300) << qint64(0);
    }
    void timeUntilRenewal() {
        QFETCH(qint64, issuedAt);
        QFETCH(qint64, lifetime);
        QFETCH(qint64, expected);
        Rig rig(sessionIssuedAt(issuedAt, lifetime));
        const std::optional<std::chrono::milliseconds> due = rig.sessions->timeUntilRenewal();
        QVERIFY(due);
        QCOMPARE(qint64(due->count()), expected);
        // At that moment the start-up rule agrees.
        rig.now += (expected + 999) / 1000;
        QCOMPARE(rig.sessions->timeUntilRenewal(), std::optional(0ms));
    }

    void noTimeUntilRenewalWithoutAReadableSession() {
        Rig rig(AuthSession({.access = u"abc.def"_s, .refresh = refreshToken(kNow + 3600)}));
        QCOMPARE(rig.sessions->timeUntilRenewal(), std::nullopt);
        await(rig.store.preferences->store().remove(u"session"_s));
        QCOMPARE(rig.sessions->timeUntilRenewal(), std::nullopt);
    }

    // A client left running: each pair is renewed when it comes due, from its own expiry.
    void theKeeperRenewsEachPairWhenItComesDue() {
        Rig rig;
        SessionKeeper keeper(rig.sessions, nullptr, rig.timers);
        keeper.start();
        rig.pass(17s);
        QCOMPARE(rig.renewals(), 0);
        rig.issueFrom(kNow + 18);
        rig.pass(1s);
        QTRY_COMPARE(rig.renewals(), 1);
        QCOMPARE(*rig.stored(), sessionIssuedAt(kNow + 18));

        // The new pair is due 18 s after it was issued.
        rig.issueFrom(kNow + 36);
        rig.pass(17s);
        QCOMPARE(rig.renewals(), 1);
        rig.pass(1s);
        QTRY_COMPARE(rig.renewals(), 2);
        QCOMPARE(*rig.stored(), sessionIssuedAt(kNow + 36));
        QVERIFY(!keeper.isRetrying());
    }

    // Timers stand still while the computer sleeps; the wall clock does not.
    void aSleepIsNoticedAgainstTheWallClock() {
        Rig rig(sessionIssuedAt(kNow, 3600));
        SessionKeeper keeper(rig.sessions, nullptr, rig.timers);
        keeper.start();
        rig.now += 4 * 3600; // asleep for four hours
        rig.issueFrom(rig.now);
        rig.timers.advance(SessionKeeper::kLongestWait - 1ms);
        QCoreApplication::processEvents();
        QCOMPARE(rig.renewals(), 0);
        rig.timers.advance(1ms);
        QTRY_COMPARE(rig.renewals(), 1);
        QCOMPARE(*rig.stored(), sessionIssuedAt(rig.now));
    }

    // No network, no answer, a server error: the session stays, and is tried again later and later.
    void transientFailuresAreRetriedWithGrowingWaits() {
        Rig rig(sessionIssuedAt(kNow - 20));
        rig.keycloak->refreshFailure = identityAnswer(503);
        SessionKeeper keeper(rig.sessions, nullptr, rig.timers);
        bool ended = false;
        keeper.setOnEnded([&ended] { ended = true; });
        keeper.start();
        QTRY_COMPARE(rig.journal.size(), 1);
        QVERIFY(keeper.isRetrying());
        QVERIFY(keeper.isRenewing());

        QList<int> waits;
        qint64 waited = 0;
        for (int attempt = 2; attempt <= 9; ++attempt) {
            while (rig.journal.size() < attempt) {
                rig.timers.advance(1s);
                QCoreApplication::processEvents();
                ++waited;
                QVERIFY2(waited < 3600, "no retry within an hour");
            }
            waits << int(waited);
            waited = 0;
        }
        QCOMPARE(waits, (QList<int>{5, 10, 20, 40, 80, 160, 300, 300}));
        QVERIFY(!ended);
        QCOMPARE(*rig.stored(), sessionIssuedAt(kNow - 20));

        // The server is back: the next try renews and the waits start over.
        rig.keycloak->refreshFailure = nullptr;
        rig.issueFrom(rig.now);
        rig.timers.advance(300s);
        QTRY_COMPARE(rig.renewals(), 1);
        QVERIFY(!keeper.isRetrying());
    }

    // A renewal that cannot succeed ends the session once, and nothing more is asked.
    void aRefusedRenewalEndsTheSessionOnce() {
        Rig rig(sessionIssuedAt(kNow - 20));
        rig.keycloak->refreshFailure = identityAnswer(400);
        SessionKeeper keeper(rig.sessions, nullptr, rig.timers);
        int ended = 0;
        keeper.setOnEnded([&ended] { ++ended; });
        keeper.start();
        QTRY_COMPARE(ended, 1);
        QVERIFY(keeper.hasEnded());
        QVERIFY(!await(keeper.renewRefusedSession()));
        rig.timers.advance(1h);
        QCoreApplication::processEvents();
        QCOMPARE(rig.journal.size(), 1);
        QCOMPARE(ended, 1);
        QCOMPARE(rig.timers.activeTimers(), 0);
    }

    // The backend refused the session early (revoked, say): renewed at once, not at its due time.
    void aRefusalRenewsAtOnceAndOnlyOnce() {
        Rig rig(sessionIssuedAt(kNow, 300));
        SessionKeeper keeper(rig.sessions, nullptr, rig.timers);
        keeper.start();
        Gate identity;
        rig.keycloak->refreshGate = &identity;
        QList<bool> answers;
        const auto ask = [](SessionKeeper *keeper, QList<bool> *into) -> QCoro::Task<> {
            into->append(co_await keeper->renewRefusedSession());
        };
        ask(&keeper, &answers);
        ask(&keeper, &answers);
        QCoreApplication::processEvents();
        identity.open();
        QTRY_COMPARE(answers.size(), 2);
        QCOMPARE(answers, (QList<bool>{true, true}));
        QCOMPARE(rig.renewals(), 1);
        // A refusal right after comes from a request made with the old pair: no second renewal.
        QVERIFY(await(keeper.renewRefusedSession()));
        QCOMPARE(rig.renewals(), 1);
    }

    // While a failed renewal waits for its next try, each refusal does not start another.
    void refusalsDuringTheWaitDoNotFloodTheServers() {
        Rig rig(sessionIssuedAt(kNow - 20));
        rig.keycloak->refreshFailure = identityAnswer(500);
        SessionKeeper keeper(rig.sessions, nullptr, rig.timers);
        keeper.start();
        QTRY_VERIFY(keeper.isRetrying());
        for (int i = 0; i < 5; ++i)
            QVERIFY(!await(keeper.renewRefusedSession()));
        QCOMPARE(rig.journal.size(), 1);
    }

    void stoppedKeeperRenewsNothing() {
        Rig rig;
        SessionKeeper keeper(rig.sessions, nullptr, rig.timers);
        keeper.start();
        keeper.stop();
        rig.pass(60s);
        QCOMPARE(rig.journal, QStringList());
        QCOMPARE(rig.timers.activeTimers(), 0);
    }

    // My devices with an access token the backend no longer takes: renewed, then asked once more.
    void refusedFetchIsRetriedOnceAfterARenewal_data() {
        QTest::addColumn<QList<std::exception_ptr>>("failures");
        QTest::addColumn<bool>("renews");
        QTest::addColumn<int>("calls");
        QTest::addColumn<int>("asked");
        QTest::addColumn<bool>("fails");
        QTest::newRow("refused, renewed") << QList{backendAnswer(401)} << true << 2 << 1 << false;
        QTest::newRow("refused, renewal fails") << QList{backendAnswer(401)} << false << 1 << 1 << true;
        QTest::newRow("refused twice")
            << QList{backendAnswer(401), backendAnswer(401)} << true << 2 << 1 << true;
        QTest::newRow("server error: no renewal") << QList{backendAnswer(500)} << true << 1 << 0 << true;
    }
    void refusedFetchIsRetriedOnceAfterARenewal() {
        QFETCH(QList<std::exception_ptr>, failures);
        QFETCH(bool, renews);
        auto devices = std::make_shared<FakeDevices>();
        devices->failures = failures;
        auto renewer = std::make_shared<FakeRenewer>();
        renewer->renews = renews;
        DeviceRepositoryImpl repository(devices, nullptr, [renewer] { return renewer; });
        bool failed = false;
        try {
            await(repository.fetchDevices());
        } catch (const AppException &) {
            failed = true;
        }
        QTEST(devices->calls, "calls");
        QTEST(renewer->asked, "asked");
        QTEST(failed, "fails");
    }
};

QTEST_GUILESS_MAIN(TestSessionRenewal)
#include "tst_session_renewal.moc"
