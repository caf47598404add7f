/*
 * Registers the auth services in the locator. Before sign-in it adds an async Google sign-in
 * provider, singletons for the auth API and repository built from their listed dependencies, and
 * factories for the authorization check and sign-in use cases. Once signed in, it adds a logout
 * use case factory. The provider is finished only after the shared preferences provider is ready
 * and its own initialise has completed.
 */
#include "auth_di.h"

#include "core/di/app_scopes.h"
#include "core/di/service_locator.h"
#include "core/services/device_info_service.h"
#include "data/auth/auth_api_provider_impl.h"
#include "data/auth/auth_repository_impl.h"
#include "data/auth/google/google_sign_in_provider_impl.h"
#include "data/shared_preferences/shared_preferences_provider.h"
#include "data/user/user_provider.h"
#include "domain/auth/is_authorized_use_case.h"
#include "domain/auth/log_out_use_case.h"
#include "domain/auth/sign_in_use_case.h"
#include "domain/navigation/auth_zone_router.h"
#include "domain/session/session_repository.h"

namespace corvane {

namespace {
// The component keeps its tokens in the persistent store, so it is set up once the store is open.
QCoro::Task<std::shared_ptr<GoogleSignInProvider>>
openGoogleSignIn(ServiceLocator *locator, std::shared_ptr<UrlLauncher> launcher, TimerSource *timers) {
    // Awaits readiness instead of calling get, because the store may still be opening.
    auto preferences = co_await locator->getWhenReady<SharedPreferencesProvider>();
    auto provider = std::make_shared<GoogleSignInProviderImpl>(
        *locator->get<AppConfig>(), std::move(preferences), std::move(launcher), *timers);
    // Awaited before returning, so the provider is handed over only once initialise has finished.
    co_await provider->initialise();
    co_return provider;
}
} // namespace

void AuthDI::setupPreAuth(const AppEnvironment &env) const {
    ServiceLocator *locator = &env.locator;
    TimerSource *timers = &env.timers;
    locator->registerSingletonAsync<GoogleSignInProvider>(
        [locator, timers, launcher = env.platform.urlLauncher] {
            return openGoogleSignIn(locator, launcher, timers);
        });
    // GoogleSignInProvider is listed as a dependency, so its async setup is part of what this
    // singleton depends on.
    locator->registerSingletonWithDependencies<AuthApiProvider>(
        [locator] { return std::make_shared<AuthApiProviderImpl>(locator->get<GoogleSignInProvider>()); },
        ServiceLocator::types<GoogleSignInProvider>());
    locator->registerSingletonWithDependencies<AuthRepository>(
        [locator, hostInfo = env.platform.hostInfo, channels = env.platform.channels] {
            // A new DeviceInfoService is built inside this factory from the host info and channels
            // copied into the lambda.
            return std::make_shared<AuthRepositoryImpl>(
                locator->get<SharedPreferencesProvider>(), locator->get<AuthApiProvider>(),
                locator->get<SessionRepository>(), locator->get<UserProvider>(),
                std::make_shared<DeviceInfoService>(hostInfo, channels));
        },
        ServiceLocator::types<SessionRepository, AuthApiProvider, SharedPreferencesProvider, UserProvider>());
    // Each creation reads the repository from the locator at that moment.
    locator->registerFactory<IsAuthorizedUseCase>(
        [locator] { return std::make_shared<IsAuthorizedUseCase>(locator->get<AuthRepository>()); });
    locator->registerFactory<SignInUseCase>(
        [locator] { return std::make_shared<SignInUseCase>(locator->get<AuthRepository>()); });
}

void AuthDI::setupPostAuth(const AppEnvironment &env) const {
    ServiceLocator *locator = &env.locator;
    TimerSource *timers = &env.timers;
    // Registered only in the auth zone, so logout exists only while signed in.
    locator->registerFactory<LogOutUseCase>([locator, timers] {
        return std::make_shared<LogOutUseCase>(locator->get<AuthRepository>(), locator->get<AuthZoneRouter>(),
                                               locator->get<AppScopes>(), *timers);
    });
}

} // namespace corvane
