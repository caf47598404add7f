#pragma once

#include "core/async/timer_source.h"
#include "core/async/use_case.h"
#include "domain/auth/auth_repository.h"

#include <memory>

namespace corvane {

class AppScopes;
class AuthZoneRouter;

// Leaves the signed-in pages at once and ends the session in the background: the session's end is
// started, 100 ms later the auth scope is popped and the sign-in page replaces every page. A failure of
// the session's end is only logged.
class LogOutUseCase final : public FutureUseCase<void> {
public:
    static constexpr std::chrono::milliseconds kScopePopDelay{100};

    LogOutUseCase(std::shared_ptr<AuthRepository> repository, std::shared_ptr<AuthZoneRouter> router,
                  std::shared_ptr<AppScopes> scopes, TimerSource &timers);

    // Completes once the sign-in page is shown; may outlive this use case. One use case logs out once:
    // a second request (a double click) is ignored, and only the auth scope is ever popped.
    QCoro::Task<> execute(NoParams = {}) override;

    // After `delay`, pops the auth scope if it is still on top, then shows the sign-in page.
    static QCoro::Task<> leaveAuthZone(std::shared_ptr<AuthZoneRouter> router,
                                       std::shared_ptr<AppScopes> scopes, TimerSource *timers,
                                       std::chrono::milliseconds delay);

private:
    std::shared_ptr<AuthRepository> m_repository;
    std::shared_ptr<AuthZoneRouter> m_router;
    std::shared_ptr<AppScopes> m_scopes;
    TimerSource &m_timers;
    bool m_used = false;
};

// Ends a session the servers no longer accept: the store is emptied without asking them, the auth
// scope is popped and the sign-in page shown. Telling the user is the caller's part.
class EndSessionUseCase final : public FutureUseCase<void> {
public:
    EndSessionUseCase(std::shared_ptr<AuthRepository> repository, std::shared_ptr<AuthZoneRouter> router,
                      std::shared_ptr<AppScopes> scopes, TimerSource &timers)
        : m_repository(std::move(repository)), m_router(std::move(router)), m_scopes(std::move(scopes)),
          m_timers(timers) {}

    // Completes once the sign-in page is shown.
    QCoro::Task<> execute(NoParams = {}) override;

private:
    std::shared_ptr<AuthRepository> m_repository;
    std::shared_ptr<AuthZoneRouter> m_router;
    std::shared_ptr<AppScopes> m_scopes;
    TimerSource &m_timers;
};

} // namespace corvane
