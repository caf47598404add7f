#include "session_di.h"

#include "core/di/service_locator.h"
#include "data/keycloak/keycloak_api_provider.h"
#include "data/server_pod/server_pod_provider.h"
#include "data/session/session_api_provider_impl.h"
#include "data/session/session_repository_impl.h"
#include "data/shared_preferences/shared_preferences_provider.h"

namespace corvane {

void SessionDI::setup(const AppEnvironment &env) const {
    ServiceLocator *locator = &env.locator;
    locator->registerSingletonWithDependencies<SessionApiProvider>(
        [locator] { return std::make_shared<SessionApiProviderImpl>(locator->get<ServerPodProvider>()); },
        ServiceLocator::types<ServerPodProvider>());
    locator->registerSingletonWithDependencies<SessionRepository>(
        [locator] {
            return std::make_shared<SessionRepositoryImpl>(locator->get<SessionApiProvider>(),
                                                           locator->get<KeycloakApiProvider>(),
                                                           locator->get<SharedPreferencesProvider>());
        },
        ServiceLocator::types<SessionApiProvider, SharedPreferencesProvider>());
}

} // namespace corvane
