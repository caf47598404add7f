#include "screen_blocs.h"

#include "core/di/service_locator.h"
#include "core/logging/log_categories.h"
#include "corvane_client/di/app_scopes.h"
#include "domain/auth/is_authorized_use_case.h"
#include "domain/auth/sign_in_use_case.h"
#include "features/auth/sign_in_bloc.h"
#include "features/navigation/app_router.h"
#include "features/splash/splash_bloc.h"

#include <QQmlEngine>

namespace corvane {

namespace {
// The caller (a page) owns the bloc; the engine must never collect it behind the page's back.
template <typename B>
B *handedToPage(B *bloc) {
    QQmlEngine::setObjectOwnership(bloc, QQmlEngine::CppOwnership);
    return bloc;
}
} // namespace

ScreenBlocs::ScreenBlocs(ServiceLocator &locator, QObject *parent) : QObject(parent), m_locator(locator) {}

SplashBloc *ScreenBlocs::splashBloc() {
    ServiceLocator *locator = &m_locator;
    try {
        return handedToPage(new SplashBloc(m_locator.get<AppScopes>(), m_locator.get<AppRouter>(), [locator] {
            return std::static_pointer_cast<FutureUseCase<bool>>(locator->get<IsAuthorizedUseCase>());
        }));
    } catch (const std::exception &error) {
        qCWarning(lcNavigation, "The splash has no bloc: %s", error.what());
        return nullptr;
    }
}

SignInBloc *ScreenBlocs::signInBloc() {
    ServiceLocator *locator = &m_locator;
    try {
        return handedToPage(new SignInBloc(
            m_locator.get<AppRouter>(),
            [locator] {
                return std::static_pointer_cast<FutureUseCase<void>>(locator->get<SignInUseCase>());
            },
            m_locator.get<AppScopes>()));
    } catch (const std::exception &error) {
        qCWarning(lcNavigation, "The sign-in page has no bloc: %s", error.what());
        return nullptr;
    }
}

} // namespace corvane
