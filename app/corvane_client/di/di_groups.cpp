/*
 * Groups the app's registrations into a core set and a data set, each split into what goes in
 * before sign-in and what is added once signed in. The methods only register, and they call each
 * feature's group in a fixed order.
 */
#include "di_groups.h"

#include "core/di/service_locator.h"
#include "core/managers/internet_connection_manager.h"
#include "data/auth/auth_di.h"
#include "data/connection/connection_di.h"
#include "data/device/device_di.h"
#include "data/keycloak/keycloak_di.h"
#include "data/local_notification/local_notification_di.h"
#include "data/server_pod/server_pod_di.h"
#include "data/session/session_di.h"
#include "data/shared_preferences/shared_preferences_di.h"
#include "data/user/user_di.h"
#include "data/web_sockets/web_sockets_di.h"

namespace corvane {

void CoreDI::setupPreAuth(const AppEnvironment &env) const {
    // make_shared copies env.config, so later changes to env.config do not reach the registered
    // AppConfig.
    env.locator.registerSingleton<AppConfig>(std::make_shared<AppConfig>(env.config));
}

void CoreDI::setupPostAuth(const AppEnvironment &env) const {
    // Registered only once signed in, and built from the platform's connectivity source.
    env.locator.registerSingleton<InternetConnectionManager>(
        std::make_shared<InternetConnectionManager>(env.platform.connectivity));
}

void DataDI::setupPreAuth(const AppEnvironment &env) const {
    SharedPreferencesDI().setup(env);
    ServerPodDI().setup(env);
    KeycloakDI().setup(env);
    SessionDI().setupPreAuth(env);
    // The user's provider first: the auth repository is built from it.
    UserDI().setupPreAuth(env);
    AuthDI().setupPreAuth(env);
}

// Runs on top of the pre-auth registrations, which stay in the lower scope, so these can use them.
void DataDI::setupPostAuth(const AppEnvironment &env) const {
    WebSocketsDI().setup(env);
    SessionDI().setupPostAuth(env);
    LocalNotificationDI().setup(env);
    AuthDI().setupPostAuth(env);
    UserDI().setupPostAuth(env);
    ConnectionDI().setup(env);
    DeviceDI().setup(env);
}

} // namespace corvane
