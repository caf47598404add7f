/*
 * Registers the streaming provider as a singleton that depends on ServerPodClientProvider. It is
 * built from the locator's client provider, the internet manager and the environment's timers, and
 * the locator disposes it through the callback given here.
 */
#include "web_sockets_di.h"

#include "core/di/service_locator.h"
#include "data/web_sockets/server_pod_web_socket_provider.h"

namespace corvane {

void WebSocketsDI::setup(const AppEnvironment &env) const {
    ServiceLocator *locator = &env.locator;
    // The provider keeps a reference to the timers, so the environment's TimerSource must outlive
    // it.
    TimerSource *timers = &env.timers;
    locator->registerSingletonWithDependencies<ServerPodWebSocketProvider>(
        [locator, timers] {
            return std::make_shared<ServerPodWebSocketProvider>(
                locator->get<ServerPodClientProvider>(), locator->get<InternetConnectionManager>(), *timers);
        },
        ServiceLocator::types<ServerPodClientProvider>(),
        [](ServerPodWebSocketProvider &provider) { provider.dispose(); });
}

} // namespace corvane
