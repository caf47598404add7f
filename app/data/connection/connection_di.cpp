#include "connection_di.h"

#include "core/di/service_locator.h"
#include "core/managers/internet_connection_manager.h"
#include "data/connection/connection_repository_impl.h"
#include "data/web_sockets/server_pod_web_socket_provider.h"
#include "domain/connection/observe_connection_data_use_case.h"

namespace corvane {

void ConnectionDI::setup(const AppEnvironment &env) const {
    ServiceLocator *locator = &env.locator;
    locator->registerSingletonWithDependencies<ConnectionRepository>(
        [locator] {
            return std::make_shared<ConnectionRepositoryImpl>(ConnectionSources::of(
                locator->get<ServerPodWebSocketProvider>(), locator->get<InternetConnectionManager>()));
        },
        ServiceLocator::types<ServerPodWebSocketProvider>());
    locator->registerFactory<ObserveConnectionDataUseCase>([locator] {
        return std::make_shared<ObserveConnectionDataUseCase>(locator->get<ConnectionRepository>());
    });
}

} // namespace corvane
