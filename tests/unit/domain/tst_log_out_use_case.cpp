/*
 * Tests that logging out leaves the signed-in state on a fixed delay and not when the session
 * actually ends. The fake repository counts calls and holds logOut on a gate, optionally
 * rethrowing a stored failure once the gate opens. track runs a use-case task to its end and
 * records both completion and any exception. Before each test, init builds a fresh locator with
 * preAuth and auth pushed, a router on the home route and fake timers. Time therefore moves only
 * through advance calls, and cleanup opens the gate before it tears everything down.
 */
#include "await.h"
#include "core/di/service_locator.h"
#include "core/exceptions/app_exception.h"
#include "corvane_client/di/init_di.h"
#include "domain/auth/log_out_use_case.h"
#include "fake_timer_source.h"
#include "features/navigation/app_router.h"
#include "gate.h"
#include "test_message_log.h"

#include <QCoroSignal>
#include <QTest>

using namespace corvane;
using namespace corvane::testing;
using namespace Qt::StringLiterals;

namespace {

// The session's end as the use case sees it: started, and finished only when the test says so.
class FakeAuthRepository final : public AuthRepository {
public:
    int logOutCalls = 0;
    bool loggedOut = false;
    // Opening this gate lets a pending logOut continue.
    Gate backend;
    // When set, logOut rethrows it after the gate opens, and loggedOut stays false.
    std::exception_ptr failure;

    QCoro::Task<> signIn() override { co_return; }
    QCoro::Task<bool> isAuthorized() override { co_return true; }
    QCoro::Task<> logOut() override {
        ++logOutCalls;
        co_await qCoro(&backend, &Gate::opened);
        if (failure)
            std::rethrow_exception(failure);
        loggedOut = true;
    }
    int forgetCalls = 0;
    QCoro::Task<> forgetSession() override {
        ++forgetCalls;
        co_return;
    }
};

struct Outcome {
    bool done = false;
    std::exception_ptr error;
};

// Catches everything, so done is set on success and on failure alike; outcome must outlive the
// task.
QCoro::Task<> track(QCoro::Task<> task, Outcome *outcome) {
    try {
        co_await std::move(task);
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
}

} // namespace

class TestLogOutUseCase : public QObject {
    Q_OBJECT

    std::unique_ptr<ServiceLocator> m_locator;
    std::shared_ptr<AppScopes> m_scopes;
    std::shared_ptr<AppRouter> m_router;
    std::shared_ptr<FakeAuthRepository> m_repository;
    std::unique_ptr<FakeTimerSource> m_timers;

    // Each call makes a new use case that shares the fixture's repository, router, scopes and
    // timers.
    std::unique_ptr<LogOutUseCase> useCase() {
        return std::make_unique<LogOutUseCase>(m_repository, m_router, m_scopes, *m_timers);
    }

private Q_SLOTS:
    void init() {
        m_locator = std::make_unique<ServiceLocator>();
        m_scopes = std::make_shared<AppScopes>(
            *m_locator, std::vector<AppScope>{{AppScopeType::preAuth, {}, {}}, {AppScopeType::auth, {}, {}}});
        m_scopes->initDI();
        m_scopes->pushPreAuth();
        m_scopes->pushAuth();
        m_router = std::make_shared<AppRouter>();
        // Awaited so that every test starts with the home route current.
        testing::await(m_router->replaceAll(AppRouter::homeRoute));
        m_repository = std::make_shared<FakeAuthRepository>();
        m_timers = std::make_unique<FakeTimerSource>();
    }
    void cleanup() {
        m_repository->backend.open(); // lets a session end still waiting finish
        // Lets the coroutine resumed by the gate run before the objects it uses are destroyed.
        QCoreApplication::processEvents();
        m_timers.reset();
        m_repository.reset();
        m_router.reset();
        m_scopes.reset();
        m_locator.reset();
    }

    // The sign-in page is shown 100 ms after the request, whether or not the session has ended.
    void leavesAfterTheDelayWithoutWaitingForTheSessionEnd() {
        auto logOut = useCase();
        Outcome outcome;
        // The task is not awaited but runs at once up to its first suspension, which is why logOut
        // has already been called one line later.
        track(logOut->execute(), &outcome);
        logOut.reset(); // the page that asked may go away at once
        QCOMPARE(m_repository->logOutCalls, 1);

        // 99 ms is one short of the 100 ms delay, so neither the scope nor the route has changed
        // yet.
        m_timers->advance(std::chrono::milliseconds(99));
        QCoreApplication::processEvents();
        QVERIFY(!outcome.done);
        QCOMPARE(m_locator->currentScopeName(), u"auth"_s);
        QCOMPARE(m_router->currentRoute(), AppRouter::homeRoute);

        // The last millisecond reaches the delay and the use case completes without error.
        m_timers->advance(std::chrono::milliseconds(1));
        QTRY_VERIFY(outcome.done);
        QVERIFY(!outcome.error);
        QCOMPARE(m_locator->currentScopeName(), u"preAuth"_s);
        QCOMPARE(m_router->pageStack(), QStringList{AppRouter::signInRoute});
        // The use case finished while the session end is still blocked on the gate.
        QVERIFY(!m_repository->loggedOut);

        // The session end completes afterwards, even though the use case object was destroyed long
        // before.
        m_repository->backend.open();
        QTRY_VERIFY(m_repository->loggedOut);
    }

    void aFailedSessionEndIsLogged() {
        TestMessageLog log;
        m_repository->failure = std::make_exception_ptr(ConnectionRefusedException(u"Connection refused"_s));
        Outcome outcome;
        track(useCase()->execute(), &outcome);
        m_timers->advance(LogOutUseCase::kScopePopDelay);
        QTRY_VERIFY(outcome.done);
        QCOMPARE(m_router->currentRoute(), AppRouter::signInRoute);

        m_repository->backend.open();
        // The failure surfaces only in the log, after the sign-in page is already shown.
        QTRY_VERIFY(log.messages().join(u'\n').contains(u"Ending the session failed: "_s));
        QVERIFY(log.messages().join(u'\n').contains(u"Connection refused"_s));
    }
};

QTEST_GUILESS_MAIN(TestLogOutUseCase)
#include "tst_log_out_use_case.moc"
