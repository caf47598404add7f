#include "log_out_use_case.h"

#include "core/async/detached_task.h"
#include "core/logging/log_categories.h"
#include "corvane_client/di/app_scopes.h"
#include "features/navigation/app_router.h"

namespace corvane {

LogOutUseCase::LogOutUseCase(std::shared_ptr<AuthRepository> repository, std::shared_ptr<AppRouter> router,
                             std::shared_ptr<AppScopes> scopes, TimerSource &timers)
    : m_repository(std::move(repository)), m_router(std::move(router)), m_scopes(std::move(scopes)),
      m_timers(timers) {}

QCoro::Task<> LogOutUseCase::execute(NoParams) {
    // Not awaited: the backend logout may take long or fail, and the user has left already.
    runDetached(m_repository->logOut(), lcAuth(), QStringLiteral("Ending the session"));
    return leaveAuthZone(m_router, m_scopes, &m_timers);
}

QCoro::Task<> LogOutUseCase::leaveAuthZone(std::shared_ptr<AppRouter> router,
                                           std::shared_ptr<AppScopes> scopes, TimerSource *timers) {
    co_await timers->delay(kScopePopDelay);
    co_await scopes->popScope();
    co_await AuthNavigation::goToNonAuthZone(*router);
}

} // namespace corvane
