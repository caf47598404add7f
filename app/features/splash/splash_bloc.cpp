#include "splash_bloc.h"

#include "core/di/app_scopes.h"
#include "core/logging/log_categories.h"
#include "features/navigation/app_router.h"

namespace corvane {

SplashBloc::SplashBloc(std::shared_ptr<AppScopes> scopes, std::shared_ptr<AppRouter> router,
                       IsAuthorizedLookup isAuthorized, QObject *parent)
    : QObject(parent), Bloc(SplashState{}), m_scopes(std::move(scopes)), m_router(std::move(router)),
      m_isAuthorized(std::move(isAuthorized)) {
    add(SplashInit{});
}

QCoro::Task<> SplashBloc::onEvent(SplashEvent) {
    // When a pre-auth service cannot be built this raises, the splash stays, and the scopes have
    // already logged the cause and shown the error pop-up.
    co_await m_scopes->whenScopeReady();
    bool authorized = false;
    try {
        authorized = co_await m_isAuthorized()->execute(NoParams{});
    } catch (const std::exception &error) {
        qCWarning(lcAuth, "The stored session could not be checked: %s", error.what());
    }
    if (isClosed())
        co_return;
    if (authorized)
        m_scopes->pushAuth();
    else
        co_await AuthNavigation::goToNonAuthZone(*m_router);
}

} // namespace corvane
