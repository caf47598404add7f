/*
 * Registers the user feature in two service-locator zones. Before sign-in it registers a singleton
 * UserProvider that fetches the profile through the ServerPodProvider. After sign-in it registers
 * a singleton UserRepository seeded from the stored preferences, plus two use cases that are built
 * anew on each request and share that repository.
 */
#include "user_di.h"

#include "core/di/service_locator.h"
#include "data/server_pod/server_pod_provider.h"
#include "data/shared_preferences/shared_preferences_provider.h"
#include "data/user/user_provider_impl.h"
#include "data/user/user_repository_impl.h"
#include "domain/user/get_current_user_use_case.h"
#include "domain/user/observe_user_use_case.h"

namespace corvane {

void UserDI::setupPreAuth(const AppEnvironment &env) const {
    ServiceLocator *locator = &env.locator;
    // The lambda captures only the locator pointer and resolves ServerPodProvider when the
    // singleton is first built; the types list declares that dependency.
    locator->registerSingletonWithDependencies<UserProvider>(
        [locator] { return std::make_shared<UserProviderImpl>(locator->get<ServerPodProvider>()); },
        ServiceLocator::types<ServerPodProvider>());
}

void UserDI::setupPostAuth(const AppEnvironment &env) const {
    ServiceLocator *locator = &env.locator;
    // Building this singleton throws when no user is stored, because UserRepositoryImpl reads the
    // profile in its constructor.
    locator->registerSingletonWithDependencies<UserRepository>(
        [locator] { return std::make_shared<UserRepositoryImpl>(locator->get<SharedPreferencesProvider>()); },
        ServiceLocator::types<UserProvider, SharedPreferencesProvider>());
    // Each get of a factory yields a new use case, while the repository behind it stays the single
    // shared instance.
    locator->registerFactory<GetCurrentUserUseCase>(
        [locator] { return std::make_shared<GetCurrentUserUseCase>(locator->get<UserRepository>()); });
    locator->registerFactory<ObserveUserUseCase>(
        [locator] { return std::make_shared<ObserveUserUseCase>(locator->get<UserRepository>()); });
}

} // namespace corvane
