#include "await.h"
#include "backend_client/authorization_client/auth_exception.h"
#include "core/exceptions/endpoint_call_exception.h"
#include "core/network/api_http_error.h"
#include "core/network/error_handler.h"
#include "core/network/proxy_error.h"
#include "data/device/device_provider.h"
#include "data/device/device_repository_impl.h"
#include "data/session/session_keeper.h"
#include "data/session/session_refusal.h"
#include "data/session/session_repository_impl.h"
#include "fake_timer_source.h"
#include "gate.h"
#include "preferences_fixture.h"
#include "session_fakes.h"
#include "test_message_log.h"

#include <QSet>
#include <QTest>

using namespace corvane;
using namespace corvane::testing;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using backend::authorization::AuthSession;

Q_DECLARE_METATYPE(std::exception_ptr)
Q_DECLARE_METATYPE(corvane::SessionRenewal)
Q_DECLARE_METATYPE(corvane::SessionRenewalFault)

namespace {

// A failure as the program's mapping hands it on: the mapped AppException with its cause.
std::exception_ptr mapped(std::exception_ptr raw) {
    return ErrorHandler::map(std::move(raw));
}

// The identity server's answer as the REST core reports it, the error code read from the body.
std::exception_ptr identityAnswer(int status, const QByteArray &body = {}) {
    return mapped(std::make_exception_ptr(
        ApiHttpError(u"The request returned an invalid status code of %1."_s.arg(status), status,
                     ApiHttpError::oauthErrorCodeOf(body))));
}

std::exception_ptr identityError(int status, const char *error) {
    return identityAnswer(status, "{\"error\":\"" + QByteArray(error) + "\",\"error_description\":\"x\"}");
}

const QByteArray kHtmlPage = "<html><body><h1>Bad Request</h1></body></html>";

// A backend answer that is not one of its protocol's error objects: a proxy's page, or JSON.
std::exception_ptr backendAnswer(int status, const QString &body = u"Unauthorized"_s) {
    return mapped(std::make_exception_ptr(EndpointCallException(body, status)));
}

std::exception_ptr backendJson(int status) {
    return backendAnswer(status, QStringLiteral(R"({"message":"The session is not valid"})"));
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

const DeviceInfo kDevice{{.serialNumber = u"C02X"_s,
                          .udid = u""_s,
                          .model = u"Mac14,2"_s,
                          .name = u"Ann's Mac"_s,
                          .system = OperatingSystem::macos}};

// The session repository over fakes of both servers, on a wall clock the test moves by hand and
// timers it advances: the two move apart as they do across a sleep.
struct Rig {
    Journal journal;
    PreferencesFixture store;
    std::shared_ptr<FakeKeycloak> keycloak = std::make_shared<FakeKeycloak>(journal);
    std::shared_ptr<FakeSessionApi> sessionApi = std::make_shared<FakeSessionApi>(journal, store.preferences);
    FakeTimerSource timers;
    qint64 now = kNow;
    // The random part of each renewal's wait, from 0 to 1; none unless a test asks.
    double spread = 0;
    std::shared_ptr<SessionRepositoryImpl> sessions = std::make_shared<SessionRepositoryImpl>(
        sessionApi, keycloak, store.preferences, SessionLifeTimeHelper([this] { return atSeconds(now); }),
        &timers, [this] { return spread; });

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
    quint64 generation = 3;
    QList<quint64> refusedGenerations;
    quint64 sessionGeneration() const override { return generation; }
    QCoro::Task<bool> renewRefusedSession(quint64 refusedGeneration) override {
        ++asked;
        refusedGenerations << refusedGeneration;
        co_return renews;
    }
};

// Moves time a second at a time for `duration` and gives the seconds (from the start) at which a
// renewal reached the backend.
QList<int> renewalSeconds(Rig &rig, std::chrono::seconds duration) {
    QList<int> seconds;
    for (int second = 1; second <= duration.count(); ++second) {
        const int before = rig.renewals();
        rig.pass(1s);
        for (int n = before; n < rig.renewals(); ++n)
            seconds << second;
    }
    return seconds;
}

QList<int> gapsOf(const QList<int> &seconds) {
    QList<int> gaps;
    for (qsizetype i = 1; i < seconds.size(); ++i)
        gaps << seconds[i] - seconds[i - 1];
    return gaps;
}

} // namespace

class TestSessionRenewal : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Which failures mean only a new sign-in can help: the session's own refusal, never a fault of a
    // server or a proxy in front of it.
    void refusals_data() {
        QTest::addColumn<std::exception_ptr>("failure");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<bool>("asksForRenewal");
        QTest::addColumn<bool>("clientRefused");
        QTest::newRow("identity server 400 invalid_grant")
            << identityError(400, "invalid_grant") << true << false << false;
        QTest::newRow("identity server 400 invalid_request")
            << identityError(400, "invalid_request") << false << false << false;
        QTest::newRow("identity server 401 invalid_client")
            << identityError(401, "invalid_client") << false << false << true;
        QTest::newRow("identity server 400 unauthorized_client")
            << identityError(400, "unauthorized_client") << false << false << true;
        QTest::newRow("identity server 400 with an HTML page")
            << identityAnswer(400, kHtmlPage) << false << false << false;
        QTest::newRow("identity server 403 with an HTML page")
            << identityAnswer(403, kHtmlPage) << false << false << false;
        QTest::newRow("identity server 401 invalid_grant (not a 400)")
            << identityError(401, "invalid_grant") << false << false << false;
        QTest::newRow("identity server 502") << identityAnswer(502, kHtmlPage) << false << false << false;
        QTest::newRow("identity server 503")
            << identityError(503, "temporarily_unavailable") << false << false << false;
        QTest::newRow("identity server silent")
            << mapped(std::make_exception_ptr(ApiHttpError(std::nullopt, std::nullopt))) << false << false
            << false;
        QTest::newRow("backend 401 with its JSON") << backendJson(401) << true << true << false;
        QTest::newRow("backend 401 with a proxy's page") << backendAnswer(401) << false << true << false;
        QTest::newRow("backend 403 with its JSON") << backendJson(403) << false << false << false;
        QTest::newRow("backend 403 with a proxy's page") << backendAnswer(403) << false << false << false;
        QTest::newRow("backend 400") << backendJson(400) << false << false << false;
        QTest::newRow("backend 500") << backendAnswer(500) << false << false << false;
        QTest::newRow("backend's authorization error") << backendAuthError() << true << true << false;
        QTest::newRow("a proxy asking for credentials")
            << mapped(std::make_exception_ptr(ProxyError(ProxyFault::authenticationRequired, u"407"_s)))
            << false << false << false;
        QTest::newRow("backend refused the connection")
            << mapped(std::make_exception_ptr(ConnectionRefusedException(u"Connection refused"_s))) << false
            << false << false;
        // Made without a cause, as a 401-class failure with no answer is: not a refusal.
        QTest::newRow("unauthorized without a cause")
            << std::make_exception_ptr(UnauthorizedException()) << false << false << false;
        QTest::newRow("a plain failure")
            << std::make_exception_ptr(CorvaneError(u"x"_s)) << false << false << false;
        QTest::newRow("nothing") << std::exception_ptr() << false << false << false;
    }
    void refusals() {
        QFETCH(std::exception_ptr, failure);
        QTEST(isSessionRefusal(failure), "refused");
        QTEST(asksForRenewal(failure), "asksForRenewal");
        QTEST(isClientRefusal(failure), "clientRefused");
    }

    // Only a short printable code of a JSON object counts as the token endpoint's error.
    void oauthErrorCodes_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("code");
        QTest::newRow("invalid_grant") << QByteArray(R"({"error":"invalid_grant"})") << u"invalid_grant"_s;
        QTest::newRow("with a description")
            << QByteArray(R"({"error_description":"Stale token","error":"invalid_client"})")
            << u"invalid_client"_s;
        QTest::newRow("HTML") << kHtmlPage << QString();
        QTest::newRow("empty") << QByteArray() << QString();
        QTest::newRow("not an object") << QByteArray(R"(["invalid_grant"])") << QString();
        QTest::newRow("error not a text") << QByteArray(R"({"error":400})") << QString();
        QTest::newRow("error empty") << QByteArray(R"({"error":""})") << QString();
        QTest::newRow("error with a control character")
            << QByteArray(R"({"error":"invalid\ngrant"})") << QString();
        QTest::newRow("error too long") << ("{\"error\":\"" + QByteArray(65, 'x') + "\"}") << QString();
        QTest::newRow("JSON cut short") << QByteArray("{\"error\":\"invalid_gr") << QString();
    }
    void oauthErrorCodes() {
        QFETCH(QByteArray, body);
        QFETCH(QString, code);
        QCOMPARE(ApiHttpError::oauthErrorCodeOf(body), code.isEmpty() ? std::nullopt : std::optional(code));
    }

    // The mapping keeps what it mapped from, without changing what the user reads.
    void mappedFailuresKeepTheirCause() {
        const std::exception_ptr failure = identityError(400, "invalid_grant");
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
        QTest::addColumn<SessionRenewalFault>("fault");
        using F = SessionRenewalFault;
        QTest::newRow("renewed") << QString() << std::exception_ptr() << SessionRenewal::renewed << 2
                                 << F::none;
        QTest::newRow("identity server: invalid_grant")
            << u"identity"_s << identityError(400, "invalid_grant") << SessionRenewal::ended << 1 << F::none;
        QTest::newRow("identity server: unknown client")
            << u"identity"_s << identityError(401, "invalid_client") << SessionRenewal::failed << 1
            << F::identityServerRefusesClient;
        QTest::newRow("identity server: invalid_request")
            << u"identity"_s << identityError(400, "invalid_request") << SessionRenewal::failed << 1
            << F::identityServer;
        QTest::newRow("identity server: 500")
            << u"identity"_s << identityAnswer(500) << SessionRenewal::failed << 1 << F::identityServer;
        QTest::newRow("identity server: no answer")
            << u"identity"_s << mapped(std::make_exception_ptr(ApiHttpError(std::nullopt, std::nullopt)))
            << SessionRenewal::failed << 1 << F::identityServer;
        QTest::newRow("backend: 401 with its JSON")
            << u"backend"_s << backendJson(401) << SessionRenewal::ended << 2 << F::none;
        QTest::newRow("backend: a proxy's 401")
            << u"backend"_s << backendAnswer(401) << SessionRenewal::failed << 2 << F::backend;
        QTest::newRow("backend: 403")
            << u"backend"_s << backendJson(403) << SessionRenewal::failed << 2 << F::backend;
        QTest::newRow("backend: authorization error")
            << u"backend"_s << backendAuthError() << SessionRenewal::ended << 2 << F::none;
        QTest::newRow("backend: unreachable")
            << u"backend"_s << mapped(std::make_exception_ptr(ConnectionRefusedException(u"refused"_s)))
            << SessionRenewal::failed << 2 << F::backend;
        // The proxy is named, whichever server it stood in front of.
        QTest::newRow("identity server: the proxy asks for credentials")
            << u"identity"_s
            << mapped(std::make_exception_ptr(ProxyError(ProxyFault::authenticationRequired, u"407"_s)))
            << SessionRenewal::failed << 1 << F::proxyAuthenticationRequired;
        QTest::newRow("identity server: the proxy cannot be reached")
            << u"identity"_s << mapped(std::make_exception_ptr(ProxyError(ProxyFault::failed, u"refused"_s)))
            << SessionRenewal::failed << 1 << F::proxy;
        QTest::newRow("backend: the proxy refuses the way")
            << u"backend"_s << std::make_exception_ptr(ProxyError(ProxyFault::failed, u"502"_s))
            << SessionRenewal::failed << 2 << F::proxy;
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
        QTEST(rig.sessions->lastRenewalFault(), "fault");
        // Only a renewal replaces the pair; a refused or failed one leaves it for the caller to judge.
        QCOMPARE(*rig.stored(), outcome == SessionRenewal::renewed ? rig.sessionApi->issued : before);

        // The next renewal that passes clears where the last one stumbled.
        rig.keycloak->refreshFailure = nullptr;
        rig.sessionApi->refreshFailure = nullptr;
        if (outcome == SessionRenewal::failed) {
            QCOMPARE(await(rig.sessions->renewSession()), SessionRenewal::renewed);
            QCOMPARE(rig.sessions->lastRenewalFault(), SessionRenewalFault::none);
        }
    }

    void renewalWithoutWhatItNeeds_data() {
        QTest::addColumn<QString>("stored");
        QTest::newRow("nothing stored") << QString();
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

    // The local clock may be set wrong (days ahead, a hardware clock kept in local time): a refresh
    // token that looks expired is tried, and only the servers' answer decides.
    void aRefreshTokenThatLooksExpiredIsTried_data() {
        QTest::addColumn<std::exception_ptr>("identityFailure");
        QTest::addColumn<SessionRenewal>("outcome");
        QTest::newRow("the servers take it") << std::exception_ptr() << SessionRenewal::renewed;
        QTest::newRow("the identity server refuses it")
            << identityError(400, "invalid_grant") << SessionRenewal::ended;
    }
    void aRefreshTokenThatLooksExpiredIsTried() {
        QFETCH(std::exception_ptr, identityFailure);
        Rig rig(
            AuthSession({.access = accessToken(kNow - 300, kNow - 10), .refresh = refreshToken(kNow - 1)}));
        rig.keycloak->refreshFailure = identityFailure;
        QTEST(await(rig.sessions->renewSession()), "outcome");
        QVERIFY(rig.journal.contains(u"keycloak.refreshSession "_s + refreshToken(kNow - 1)));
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
        rig.keycloak->refreshFailure = identityError(400, "invalid_grant");
        SessionKeeper keeper(rig.sessions, nullptr, rig.timers);
        int ended = 0;
        keeper.setOnEnded([&ended] { ++ended; });
        keeper.start();
        QTRY_COMPARE(ended, 1);
        QVERIFY(keeper.hasEnded());
        QVERIFY(!await(keeper.renewRefusedSession(keeper.sessionGeneration())));
        rig.timers.advance(1h);
        QCoreApplication::processEvents();
        QCOMPARE(rig.journal.size(), 1);
        QCOMPARE(ended, 1);
        QCOMPARE(rig.timers.activeTimers(), 0);
    }

    // A rotated client secret at the identity server is its fault, not the session's: the session stays,
    // the renewal is tried again later and later, and the keeper says which server refuses.
    void anIdentityServerRefusingTheClientKeepsTheSession() {
        Rig rig(sessionIssuedAt(kNow - 20));
        rig.keycloak->refreshFailure = identityError(401, "invalid_client");
        SessionKeeper keeper(rig.sessions, nullptr, rig.timers);
        bool ended = false;
        keeper.setOnEnded([&ended] { ended = true; });
        keeper.start();
        QTRY_COMPARE(rig.journal.size(), 1);
        QCOMPARE(keeper.renewalFault(), SessionRenewalFault::identityServerRefusesClient);
        QVERIFY(keeper.isRenewing());
        for (int second = 0; second < 60; ++second)
            rig.pass(1s);
        // 5 s, 10 s, 20 s later: four tries in the minute, not one a second.
        QCOMPARE(rig.journal.size(), 4);
        QVERIFY(!ended);

        rig.keycloak->refreshFailure = nullptr;
        rig.sessionApi->issued = sessionIssuedAt(rig.now, 300);
        for (int second = 0; second < 60; ++second)
            rig.pass(1s);
        QCOMPARE(rig.renewals(), 1);
        QCOMPARE(keeper.renewalFault(), SessionRenewalFault::none);
        QVERIFY(!keeper.isRenewing());
    }

    // The backend refused the session early (revoked, say): renewed at once, not at its due time. A
    // request refused with a pair replaced since is sent again without another renewal.
    void aRefusalRenewsAtOnceAndOnlyOnce() {
        Rig rig(sessionIssuedAt(kNow, 300));
        SessionKeeper keeper(rig.sessions, nullptr, rig.timers);
        keeper.start();
        Gate identity;
        rig.keycloak->refreshGate = &identity;
        QList<bool> answers;
        const auto ask = [](SessionKeeper *keeper, quint64 generation, QList<bool> *into) -> QCoro::Task<> {
            into->append(co_await keeper->renewRefusedSession(generation));
        };
        const quint64 first = keeper.sessionGeneration();
        ask(&keeper, first, &answers);
        ask(&keeper, first, &answers);
        QCoreApplication::processEvents();
        identity.open();
        QTRY_COMPARE(answers.size(), 2);
        QCOMPARE(answers, (QList<bool>{true, true}));
        QCOMPARE(rig.renewals(), 1);
        QVERIFY(keeper.sessionGeneration() > first);
        QVERIFY(await(keeper.renewRefusedSession(first)));
        QCOMPARE(rig.renewals(), 1);
    }

    // A backend (or something in front of it) that refuses every pair it is given: each renewed pair
    // refused too waits longer before the next renewal, 5 s doubling up to 5 minutes.
    void refusedRenewedPairsWaitLongerAndLonger() {
        Rig rig(sessionIssuedAt(kNow, 300));
        rig.sessionApi->issue = [&rig] {
            return sessionIssuedAt(rig.now, 300);
        };
        SessionKeeper keeper(rig.sessions, nullptr, rig.timers);
        keeper.start();
        QList<int> seconds;
        for (int second = 0; second < 1000; ++second) {
            // Every request is refused with the pair stored now, once a second.
            const int before = rig.renewals();
            const bool mayRetry = await(keeper.renewRefusedSession(keeper.sessionGeneration()));
            QCOMPARE(mayRetry, rig.renewals() > before);
            rig.pass(1s);
            for (int n = before; n < rig.renewals(); ++n)
                seconds << second;
        }
        QCOMPARE(gapsOf(seconds), (QList<int>{5, 10, 20, 40, 80, 160, 300, 300}));
        QCOMPARE(seconds.first(), 0);
        QVERIFY(!keeper.hasEnded());
    }

    // Whatever the local clock says of the claims, each pair is renewed after nine tenths of its own
    // lifetime from when it came: no loop with a clock ahead, no expiry with a clock behind.
    void aWrongLocalClockChangesNothing_data() {
        QTest::addColumn<qint64>("skew"); // the local clock less the servers'
        QTest::newRow("an hour behind") << qint64(-3600);
        QTest::newRow("right") << qint64(0);
        QTest::newRow("4.5 minutes ahead") << qint64(270);
        QTest::newRow("4.75 minutes ahead") << qint64(285);
        QTest::newRow("two days ahead") << qint64(2 * 86'400);
    }
    void aWrongLocalClockChangesNothing() {
        QFETCH(qint64, skew);
        Rig rig;
        rig.now = kNow + skew;
        rig.sessionApi->issue = [&rig, skew] {
            return sessionIssuedAt(rig.now - skew, 300);
        };
        TestMessageLog log;
        await(rig.sessions->startSession(kDevice, u"google-access"_s));
        SessionKeeper keeper(rig.sessions, nullptr, rig.timers);
        bool ended = false;
        keeper.setOnEnded([&ended] { ended = true; });
        keeper.start();

        const QList<int> seconds = renewalSeconds(rig, 30min);
        QCOMPARE(seconds, (QList<int>{270, 540, 810, 1080, 1350, 1620}));
        QVERIFY(!ended);
        // A clock far off is said once, for whoever reads the log.
        const qsizetype said = log.messages().filter(u"This computer's clock is"_s).size();
        QCOMPARE(said, std::abs(skew) >= 60 ? 1 : 0);
    }

    // A server that issues pairs already due (or nearly): renewed after a growing wait, never back to
    // back, and said once.
    void pairsDueAtOnceAreRenewedAfterGrowingWaits() {
        Rig rig;
        rig.sessionApi->issue = [&rig] {
            return sessionIssuedAt(rig.now, 2);
        };
        TestMessageLog log;
        await(rig.sessions->startSession(kDevice, u"google-access"_s));
        SessionKeeper keeper(rig.sessions, nullptr, rig.timers);
        keeper.start();
        const QList<int> seconds = renewalSeconds(rig, 10min);
        QCOMPARE(gapsOf(seconds), (QList<int>{5, 10, 20, 40, 80, 160}));
        QCOMPARE(log.messages().filter(u"The renewed session is due again at once"_s).size(), 1);
    }

    // The random part makes a renewal only earlier, by at most a twentieth of its wait.
    void theRandomPartStaysWithinItsBounds_data() {
        QTest::addColumn<double>("spread");
        QTest::addColumn<qint64>("expected"); // ms
        QTest::newRow("none") << 0.0 << qint64(270'000);
        QTest::newRow("half") << 0.5 << qint64(263'250);
        QTest::newRow("all") << 1.0 << qint64(256'500);
        QTest::newRow("out of range, clamped") << 7.0 << qint64(256'500);
    }
    void theRandomPartStaysWithinItsBounds() {
        QFETCH(double, spread);
        Rig rig;
        rig.spread = spread;
        rig.sessionApi->issue = [&rig] {
            return sessionIssuedAt(rig.now, 300);
        };
        await(rig.sessions->startSession(kDevice, u"google-access"_s));
        QTEST(qint64(rig.sessions->timeUntilRenewal()->count()), "expected");
    }

    void theDefaultRandomPartSpreadsClients() {
        Journal journal;
        PreferencesFixture store;
        auto keycloak = std::make_shared<FakeKeycloak>(journal);
        auto sessionApi = std::make_shared<FakeSessionApi>(journal, store.preferences);
        sessionApi->issue = [] {
            return sessionIssuedAt(kNow, 300);
        };
        QSet<qint64> seen;
        for (int client = 0; client < 50; ++client) {
            SessionRepositoryImpl sessions(sessionApi, keycloak, store.preferences,
                                           SessionLifeTimeHelper([] { return atSeconds(kNow); }));
            await(sessions.startSession(kDevice, u"google-access"_s));
            const qint64 due = sessions.timeUntilRenewal()->count();
            QVERIFY2(due >= 256'500 && due <= 270'000, qPrintable(QString::number(due)));
            seen.insert(due);
        }
        QVERIFY(seen.size() > 10);
    }

    // While a failed renewal waits for its next try, each refusal does not start another.
    void refusalsDuringTheWaitDoNotFloodTheServers() {
        Rig rig(sessionIssuedAt(kNow - 20));
        rig.keycloak->refreshFailure = identityAnswer(500);
        SessionKeeper keeper(rig.sessions, nullptr, rig.timers);
        keeper.start();
        QTRY_VERIFY(keeper.isRetrying());
        for (int i = 0; i < 5; ++i)
            QVERIFY(!await(keeper.renewRefusedSession(keeper.sessionGeneration())));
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

    // My devices with an access token the backend no longer takes: renewed, then asked once more. A 403
    // is the server's refusal of the call: reported, no renewal.
    void refusedFetchIsRetriedOnceAfterARenewal_data() {
        QTest::addColumn<QList<std::exception_ptr>>("failures");
        QTest::addColumn<bool>("renews");
        QTest::addColumn<int>("calls");
        QTest::addColumn<int>("asked");
        QTest::addColumn<bool>("fails");
        QTest::newRow("refused, renewed") << QList{backendAnswer(401)} << true << 2 << 1 << false;
        QTest::newRow("refused with the backend's error, renewed")
            << QList{backendAuthError()} << true << 2 << 1 << false;
        QTest::newRow("refused, renewal fails") << QList{backendAnswer(401)} << false << 1 << 1 << true;
        QTest::newRow("refused twice")
            << QList{backendAnswer(401), backendAnswer(401)} << true << 2 << 1 << true;
        QTest::newRow("403: no renewal") << QList{backendJson(403)} << true << 1 << 0 << true;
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
        // The renewer hears which pair was refused: the one stored when the call went out.
        for (const quint64 generation : std::as_const(renewer->refusedGenerations))
            QCOMPARE(generation, quint64(3));
    }
};

QTEST_GUILESS_MAIN(TestSessionRenewal)
#include "tst_session_renewal.moc"
