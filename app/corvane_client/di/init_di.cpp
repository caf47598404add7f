#include "init_di.h"

#include "core/async/detached_task.h"
#include "core/di/app_environment.h"
#include "core/di/service_locator.h"
#include "core/logging/log_categories.h"
#include "core_ui/popup_navigation.h"
#include "corvane_client/away_notifications.h"
#include "corvane_client/di/di_groups.h"
#include "data/session/session_keeper.h"
#include "domain/auth/log_out_use_case.h"
#include "features/navigation/app_router.h"
#include "features/navigation/navigation_di.h"

namespace corvane {

void pushPreAuthScope(const AppEnvironment &env) {
    CoreDI().setupPreAuth(env);
    NavigationDI().setup(env);
    DataDI().setupPreAuth(env);
}

void pushAuthScope(const AppEnvironment &env) {
    CoreDI().setupPostAuth(env);
    DataDI().setupPostAuth(env);
}

namespace {

QCoro::Task<> endSession(std::shared_ptr<EndSessionUseCase> endSession, std::shared_ptr<AppRouter> router,
                         std::shared_ptr<AwayNotifications> away) {
    co_await endSession->execute();
    // Hidden in the status area, the window's pop-up would reach nobody.
    if (away)
        away->sessionEnded();
    //: Shown when the session could not be renewed and the employee was signed out.
    popups::PopupNavigation::showError(*router, qtTrId("popupNotification.message.sessionEnded"),
                                       QStringLiteral("Session renewal"));
}

// From now on the session is renewed while signed in; when it cannot be, the employee is taken to the
// sign-in page and told why.
void keepSession(ServiceLocator &locator, TimerSource &timers) {
    const auto keeper = locator.get<SessionKeeper>();
    keeper->setOnEnded([locator = &locator, timers = &timers] {
        auto useCase = std::make_shared<EndSessionUseCase>(
            locator->get<AuthRepository>(), locator->get<AppRouter>(), locator->get<AppScopes>(), *timers);
        auto away = locator->isRegistered<AwayNotifications>() ? locator->get<AwayNotifications>() : nullptr;
        runDetached(endSession(std::move(useCase), locator->get<AppRouter>(), std::move(away)), lcAuth(),
                    QStringLiteral("Ending the session"));
    });
    keeper->start();
}

void showDefaultError(AppRouter &router) {
    try {
        popups::PopupNavigation::showError(router, std::nullopt);
    } catch (const std::exception &error) {
        qCWarning(lcDi, "The error pop-up cannot be shown: %s", error.what());
    }
}

// The pop-up stack exists only once the root view is shown, which may be later than the failure.
void showDefaultErrorWhenShown(AppRouter &router) {
    if (router.popupHost()) {
        showDefaultError(router);
        return;
    }
    QObject::connect(
        &router, &AppRouter::popupHostChanged, &router, [r = &router] { showDefaultError(*r); },
        Qt::SingleShotConnection);
}
} // namespace

std::shared_ptr<AppScopes> initDI(AppEnvironment &env) {
    ServiceLocator &locator = env.locator;
    auto scopes = std::make_shared<AppScopes>(
        locator, std::vector<AppScope>{
                     {AppScopeType::preAuth, [&env] { pushPreAuthScope(env); }, {}},
                     {AppScopeType::auth, [&env] { pushAuthScope(env); },
                      [&locator, &env] {
                          keepSession(locator, env.timers);
                          auto router = locator.get<AppRouter>();
                          runDetached(AuthNavigation::goToAuthZone(*router), lcNavigation(),
                                      QStringLiteral("Showing the signed-in pages"));
                      }},
                 });
    // The services are not there, so nothing can recover by itself: the user at least learns that
    // something went wrong instead of facing a splash that never moves on.
    scopes->setFailureHandler(
        [&locator](const QString &) { showDefaultErrorWhenShown(*locator.get<AppRouter>()); });
    scopes->initDI();
    scopes->pushPreAuth();
    return scopes;
}

} // namespace corvane
