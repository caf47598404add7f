#include "device_di.h"

#include "core/di/service_locator.h"
#include "data/device/device_provider_impl.h"
#include "data/device/device_repository_impl.h"
#include "data/server_pod/server_pod_provider.h"
#include "data/session/session_keeper.h"
#include "domain/device/fetch_devices_use_case.h"
#include "domain/device/get_this_computer_serial_number_use_case.h"

namespace corvane {

void DeviceDI::setup(const AppEnvironment &env) const {
    ServiceLocator *locator = &env.locator;
    // The backend facade is ready by now: the auth scope is pushed only over a ready pre-auth scope.
    locator->registerSingleton<DeviceProvider>(
        std::make_shared<DeviceProviderImpl>(locator->get<ServerPodProvider>()));
    // The same host channel sign-in reads the serial number from, so the same text reaches the backend.
    // The session keeper is built once the scope's streaming provider is, so it is looked up when a
    // refusal needs it rather than now.
    locator->registerSingleton<DeviceRepository>(std::make_shared<DeviceRepositoryImpl>(
        locator->get<DeviceProvider>(), std::make_shared<SerialNumberService>(env.platform.channels),
        [locator]() -> std::shared_ptr<SessionRenewer> {
            return locator->isReady<SessionKeeper>() ? locator->get<SessionKeeper>() : nullptr;
        }));
    locator->registerFactory<FetchDevicesUseCase>(
        [locator] { return std::make_shared<FetchDevicesUseCase>(locator->get<DeviceRepository>()); });
    locator->registerFactory<GetThisComputerSerialNumberUseCase>([locator] {
        return std::make_shared<GetThisComputerSerialNumberUseCase>(locator->get<DeviceRepository>());
    });
}

} // namespace corvane
