#include "di_groups.h"

#include "core/di/service_locator.h"
#include "data/server_pod/server_pod_di.h"
#include "data/shared_preferences/shared_preferences_di.h"

namespace corvane {

void CoreDI::setupPreAuth(const AppEnvironment &env) const {
    env.locator.registerSingleton<AppConfig>(std::make_shared<AppConfig>(env.config));
}

void CoreDI::setupPostAuth(const AppEnvironment &) const {
    // The connectivity watch joins here with its own work.
}

void DataDI::setupPreAuth(const AppEnvironment &env) const {
    // Order of the groups that join here: shared preferences, server pod, identity server, session,
    // auth (pre-auth), user (pre-auth).
    SharedPreferencesDI().setup(env);
    ServerPodDI().setup(env);
}

void DataDI::setupPostAuth(const AppEnvironment &) const {
    // Order of the groups that join here: web sockets, local notifications, auth (post-auth),
    // user (post-auth), connection, device.
}

} // namespace corvane
