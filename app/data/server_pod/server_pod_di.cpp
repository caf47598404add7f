/*
 * Wires the backend chain as singletons in dependency order. The key manager reads the stored
 * session from the preferences, the client provider builds the backend Client from the configured
 * host URL with that key manager, and the facade wraps the client provider. Each factory is given
 * the types it waits for as its dependency list.
 */
#include "server_pod_di.h"

#include "core/di/service_locator.h"
#include "data/server_pod/server_pod_key_manager.h"
#include "data/server_pod/server_pod_provider.h"

namespace corvane {

void ServerPodDI::setup(const AppEnvironment &env) const {
    // The factories run later and capture these raw pointers, so the locator and timers must
    // outlive the registrations.
    ServiceLocator *locator = &env.locator;
    TimerSource *timers = &env.timers;
    locator->registerSingletonWithDependencies<ServerPodKeyManager>(
        [locator] {
            return std::make_shared<ServerPodKeyManager>(locator->get<SharedPreferencesProvider>());
        },
        ServiceLocator::types<SharedPreferencesProvider>());
    locator->registerSingletonWithDependencies<ServerPodClientProvider>(
        [locator, timers] {
            return std::make_shared<ServerPodClientProvider>(
                locator->get<AppConfig>()->backendHostUrl.toString(), locator->get<ServerPodKeyManager>(),
                *timers);
        },
        ServiceLocator::types<ServerPodKeyManager>());
    locator->registerSingletonWithDependencies<ServerPodProvider>(
        [locator] { return std::make_shared<ServerPodProvider>(locator->get<ServerPodClientProvider>()); },
        ServiceLocator::types<ServerPodClientProvider>());
}

} // namespace corvane
