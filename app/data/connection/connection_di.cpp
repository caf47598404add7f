/*
 * Registers the connection repository as a singleton. It is built from the streaming provider, the
 * connectivity manager, the client's last loss cause and the session keeper. The observe use case
 * is registered as a factory over that repository.
 */
#include "connection_di.h"

#include "core/di/service_locator.h"
#include "core/managers/internet_connection_manager.h"
#include "data/connection/connection_repository_impl.h"
#include "data/server_pod/server_pod_client_provider.h"
#include "data/session/session_keeper.h"
#include "data/web_sockets/server_pod_web_socket_provider.h"
#include "domain/connection/observe_connection_data_use_case.h"

#include <QPointer>

namespace corvane {

void ConnectionDI::setup(const AppEnvironment &env) const {
    ServiceLocator *locator = &env.locator;
    locator->registerSingletonWithDependencies<ConnectionRepository>(
        [locator] {
            ConnectionSources sources = ConnectionSources::of(locator->get<ServerPodWebSocketProvider>(),
                                                              locator->get<InternetConnectionManager>());
            // The same client the streaming provider connects with.
            sources.lossCause = [clients = locator->get<ServerPodClientProvider>()] {
                return clients->client().streaming().lastLossCause();
            };
            // A QPointer rather than a shared pointer: the readers do not keep the keeper alive,
            // and once it is destroyed they report no renewal and no fault.
            const QPointer<SessionKeeper> keeper(locator->get<SessionKeeper>().get());
            sources.renewingSession = [keeper] {
                return keeper && keeper->isRenewing();
            };
            sources.renewalFault = [keeper] {
                return keeper ? keeper->renewalFault() : SessionRenewalFault::none;
            };
            return std::make_shared<ConnectionRepositoryImpl>(std::move(sources));
        },
        ServiceLocator::types<ServerPodWebSocketProvider, SessionKeeper>());
    // Each use case built here looks up the repository singleton when it is created.
    locator->registerFactory<ObserveConnectionDataUseCase>([locator] {
        return std::make_shared<ObserveConnectionDataUseCase>(locator->get<ConnectionRepository>());
    });
}

} // namespace corvane
