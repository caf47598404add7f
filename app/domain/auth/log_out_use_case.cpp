#include "log_out_use_case.h"

#include "core/async/detached_task.h"
#include "core/di/app_scopes.h"
#include "core/logging/log_categories.h"
#include "domain/navigation/auth_zone_router.h"

namespace corvane {

LogOutUseCase::LogOutUseCase(std::shared_ptr<AuthRepository> repository,
                             std::shared_ptr<AuthZoneRouter> router, std::shared_ptr<AppScopes> scopes,
                             TimerSource &timers)
    : m_repository(std::move(repository)), m_router(std::move(router)), m_scopes(std::move(scopes)),
      m_timers(timers) {}

namespace {
QCoro::Task<> nothingToDo() {
    co_return;
}
} // namespace

QCoro::Task<> LogOutUseCase::execute(NoParams) {
    if (std::exchange(m_used, true)) {
        qCInfo(lcAuth, "A logout is already under way");
        return nothingToDo();
    }
    // Not awaited: the backend logout may take long or fail, and the user has left already.
    runDetached(m_repository->logOut(), lcAuth(), QStringLiteral("Ending the session"));
    return leaveAuthZone(m_router, m_scopes, &m_timers, kScopePopDelay);
}

QCoro::Task<> LogOutUseCase::leaveAuthZone(std::shared_ptr<AuthZoneRouter> router,
                                           std::shared_ptr<AppScopes> scopes, TimerSource *timers,
                                           std::chrono::milliseconds delay) {
    co_await timers->delay(delay);
    // Another way out (the session ended meanwhile) may have popped it already: the pre-auth scope
    // below must stay.
    co_await scopes->popScope(AppScopeType::auth);
    co_await router->goToNonAuthZone();
}

QCoro::Task<> EndSessionUseCase::execute(NoParams) {
    const std::shared_ptr<AuthRepository> repository = m_repository;
    const std::shared_ptr<AuthZoneRouter> router = m_router;
    const std::shared_ptr<AppScopes> scopes = m_scopes;
    TimerSource *timers = &m_timers;
    try {
        co_await repository->forgetSession();
    } catch (const std::exception &error) {
        // The pages must go all the same: the session behind them is gone.
        qCWarning(lcAuth, "Emptying the store failed: %s", error.what());
    }
    co_await LogOutUseCase::leaveAuthZone(router, scopes, timers, std::chrono::milliseconds(0));
}

} // namespace corvane
