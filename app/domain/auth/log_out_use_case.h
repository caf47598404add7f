#pragma once

#include "core/async/timer_source.h"
#include "core/async/use_case.h"
#include "domain/auth/auth_repository.h"

#include <memory>

namespace corvane {

class AppRouter;
class AppScopes;

// Leaves the signed-in pages at once and ends the session in the background: the session's end is
// started, 100 ms later the auth scope is popped and the sign-in page replaces every page. A failure of
// the session's end is only logged.
class LogOutUseCase final : public FutureUseCase<void> {
public:
    static constexpr std::chrono::milliseconds kScopePopDelay{100};

    LogOutUseCase(std::shared_ptr<AuthRepository> repository, std::shared_ptr<AppRouter> router,
                  std::shared_ptr<AppScopes> scopes, TimerSource &timers);

    // Completes once the sign-in page is shown; may outlive this use case.
    QCoro::Task<> execute(NoParams = {}) override;

private:
    static QCoro::Task<> leaveAuthZone(std::shared_ptr<AppRouter> router, std::shared_ptr<AppScopes> scopes,
                                       TimerSource *timers);

    std::shared_ptr<AuthRepository> m_repository;
    std::shared_ptr<AppRouter> m_router;
    std::shared_ptr<AppScopes> m_scopes;
    TimerSource &m_timers;
};

} // namespace corvane
