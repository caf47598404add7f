/*
 * Builds each screen's bloc on demand from the service locator, so pages get their state holder
 * without touching the locator. Every builder goes through handedToPage, which catches an
 * exception from a failing build, logs it and returns null. Otherwise it marks the new bloc as
 * C++-owned, so the QML engine does not delete it. Use cases for the splash and sign-in blocs are
 * passed as lambdas that query the locator each time they are called. The router and scopes are
 * fetched once, when the bloc is built.
 */
#include "screen_blocs.h"

#include "core/di/service_locator.h"
#include "core/logging/log_categories.h"
#include "core_ui/clipboard.h"
#include "corvane_client/di/init_di.h"
#include "domain/auth/browser_sign_in.h"
#include "domain/auth/google_sign_in_provider.h"
#include "domain/auth/is_authorized_use_case.h"
#include "domain/auth/log_out_use_case.h"
#include "domain/auth/sign_in_use_case.h"
#include "domain/connection/observe_connection_data_use_case.h"
#include "domain/device/fetch_devices_use_case.h"
#include "domain/device/get_this_computer_serial_number_use_case.h"
#include "domain/user/get_current_user_use_case.h"
#include "domain/user/observe_user_use_case.h"
#include "features/auth/sign_in_bloc.h"
#include "features/general/connection_status_feed.h"
#include "features/navigation/app_router.h"
#include "features/splash/splash_bloc.h"

#include <QQmlEngine>

namespace corvane {

namespace {
// Builds a page's bloc, or gives none (with a warning) when a service it needs is missing. The page owns
// what it gets: the engine must never collect it behind the page's back.
template <typename Build>
auto handedToPage(const char *page, Build build) -> decltype(build()) {
    // Any std::exception from a locator lookup or a constructor inside build ends here rather than
    // reaching QML.
    try {
        auto *bloc = build();
        // A parentless QObject returned to QML would otherwise become JavaScript-owned and could
        // be garbage-collected while the page still holds it.
        QQmlEngine::setObjectOwnership(bloc, QQmlEngine::CppOwnership);
        return bloc;
    } catch (const std::exception &error) {
        qCWarning(lcNavigation, "The %s has no bloc: %s", page, error.what());
        return nullptr;
    }
}
} // namespace

ScreenBlocs::ScreenBlocs(ServiceLocator &locator, ConnectionStatusFeed *statusFeed, QObject *parent)
    : BlocFactory(parent), m_locator(locator), m_statusFeed(statusFeed) {}

// Each Screen enumerator has its own case; only a value outside them reaches the warning below.
QObject *ScreenBlocs::blocFor(Screen screen) {
    switch (screen) {
    case Screen::Splash:
        return splashBloc();
    case Screen::SignIn:
        return signInBloc();
    case Screen::Home:
        return homeBloc();
    case Screen::General:
        return generalBloc();
    case Screen::MyDevices:
        return myDevicesBloc();
    }
    qCWarning(lcNavigation, "No bloc for screen %d", int(screen));
    return nullptr;
}

SplashBloc *ScreenBlocs::splashBloc() {
    // The lambdas capture a pointer to the locator, and some of them live on inside the bloc, so
    // the locator must outlive every bloc built here.
    ServiceLocator *locator = &m_locator;
    return handedToPage("splash", [locator] {
        return new SplashBloc(locator->get<AppScopes>(), locator->get<AppRouter>(), [locator] {
            // Looked up at each call of this lambda, not when the bloc is built.
            return std::static_pointer_cast<FutureUseCase<bool>>(locator->get<IsAuthorizedUseCase>());
        });
    });
}

SignInBloc *ScreenBlocs::signInBloc() {
    ServiceLocator *locator = &m_locator;
    return handedToPage("sign-in page", [locator] {
        return new SignInBloc(
            locator->get<AppRouter>(),
            [locator] {
                return std::static_pointer_cast<FutureUseCase<void>>(locator->get<SignInUseCase>());
            },
            locator->get<AppScopes>(),
            // The Google provider runs the browser step; another provider may have none.
            [locator] {
                // dynamic_pointer_cast gives null, not an exception, when the provider does not
                // implement BrowserSignIn.
                return std::dynamic_pointer_cast<BrowserSignIn>(locator->get<GoogleSignInProvider>());
            },
            [](const QString &text) { copyToClipboard(text); });
    });
}

MyDevicesBloc *ScreenBlocs::myDevicesBloc() {
    ServiceLocator *locator = &m_locator;
    return handedToPage("My devices tab", [locator] {
        // Marking this computer's row is optional: the tab works without it.
        std::shared_ptr<GetThisComputerSerialNumber> thisComputer;
        // Checked first, because a failing get would make handedToPage return no bloc at all for
        // the tab.
        if (locator->isRegistered<GetThisComputerSerialNumberUseCase>())
            thisComputer = locator->get<GetThisComputerSerialNumberUseCase>();
        return new MyDevicesBloc(locator->get<FetchDevicesUseCase>(), locator->get<AppRouter>(),
                                 std::move(thisComputer));
    });
}

HomeBloc *ScreenBlocs::homeBloc() {
    ServiceLocator *locator = &m_locator;
    return handedToPage("home page", [locator] {
        return new HomeBloc(locator->get<GetCurrentUserUseCase>(), locator->get<ObserveUserUseCase>(),
                            locator->get<LogOutUseCase>(), locator->get<AppRouter>());
    });
}

GeneralBloc *ScreenBlocs::generalBloc() {
    ServiceLocator *locator = &m_locator;
    // The status area's icon shows what this bloc shows, whichever tab is open.
    ConnectionStatusFeed *feed = m_statusFeed;
    return handedToPage("General tab", [locator, feed] {
        return new GeneralBloc(locator->get<ObserveConnectionDataUseCase>(), feed);
    });
}

} // namespace corvane
