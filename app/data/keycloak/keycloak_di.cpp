/*
 * Registers one identity server provider, built from a copy of the registered AppConfig.
 */
#include "keycloak_di.h"

#include "core/di/service_locator.h"
#include "data/keycloak/keycloak_api_provider.h"

namespace corvane {

void KeycloakDI::setup(const AppEnvironment &env) const {
    env.locator.registerSingleton<KeycloakApiProvider>(
        std::make_shared<KeycloakApiProvider>(*env.locator.get<AppConfig>()));
}

} // namespace corvane
