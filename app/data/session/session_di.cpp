/*
 * Registers the session services in two stages. Before sign-in, the session calls wrap the backend
 * facade, and the repository combines them with the identity server provider, the preferences
 * store, a default-built lifetime helper and the timers. While signed in, the keeper is built from
 * the repository and the streaming connection.
 */
#include "session_di.h"

#include "core/di/service_locator.h"
#include "data/keycloak/keycloak_api_provider.h"
#include "data/server_pod/server_pod_provider.h"
#include "data/session/session_api_provider_impl.h"
#include "data/session/session_keeper.h"
#include "data/session/session_repository_impl.h"
#include "data/shared_preferences/shared_preferences_provider.h"
#include "data/web_sockets/server_pod_web_socket_provider.h"

namespace corvane {

void SessionDI::setupPreAuth(const AppEnvironment &env) const {
    ServiceLocator *locator = &env.locator;
    locator->registerSingletonWithDependencies<SessionApiProvider>(
        [locator] { return std::make_shared<SessionApiProviderImpl>(locator->get<ServerPodProvider>()); },
        ServiceLocator::types<ServerPodProvider>());
    // Captured as a raw pointer because the repository is given a pointer to the timers, not a
    // reference.
    TimerSource *timers = &env.timers;
    locator->registerSingletonWithDependencies<SessionRepository>(
        [locator, timers] {
            return std::make_shared<SessionRepositoryImpl>(
                locator->get<SessionApiProvider>(), locator->get<KeycloakApiProvider>(),
                locator->get<SharedPreferencesProvider>(), SessionLifeTimeHelper(), timers);
        },
        ServiceLocator::types<SessionApiProvider, SharedPreferencesProvider>());
}

void SessionDI::setupPostAuth(const AppEnvironment &env) const {
    ServiceLocator *locator = &env.locator;
    TimerSource *timers = &env.timers;
    // Started by the auth scope once it is ready, with what to do when the session ends.
    locator->registerSingletonWithDependencies<SessionKeeper>(
        [locator, timers] {
            // The callback given after the dependency list calls stop(), which halts the keeper's
            // timer, clears its pending step and cancels its status subscription, so nothing
            // renews afterward.
            return std::make_shared<SessionKeeper>(locator->get<SessionRepository>(),
                                                   locator->get<ServerPodWebSocketProvider>(), *timers);
        },
        ServiceLocator::types<SessionRepository, ServerPodWebSocketProvider>(),
        [](SessionKeeper &keeper) { keeper.stop(); });
}

} // namespace corvane
