#pragma once

#include "core/services/serial_number_service.h"
#include "data/device/device_provider.h"
#include "domain/device/device_repository.h"
#include "domain/session/session_renewer.h"

#include <functional>
#include <memory>

namespace corvane {

// Nothing is kept: every fetch asks the backend, every serial number the host.
class DeviceRepositoryImpl final : public DeviceRepository {
public:
    // Looked up when the backend refuses the session; none (or no lookup) leaves a refusal as it is.
    using RenewerLookup = std::function<std::shared_ptr<SessionRenewer>()>;

    explicit DeviceRepositoryImpl(std::shared_ptr<DeviceProvider> provider,
                                  std::shared_ptr<SerialNumberService> serialNumbers = nullptr,
                                  RenewerLookup renewer = {})
        : m_provider(std::move(provider)), m_serialNumbers(std::move(serialNumbers)),
          m_renewer(std::move(renewer)) {}

    // A fetch the backend refuses for the session's sake is sent once more after the session is
    // renewed; any other failure, or a renewal that fails, reports the first failure.
    QCoro::Task<QList<Device>> fetchDevices() override;
    // Blank counts as unknown: it would match a device registered without one.
    QCoro::Task<std::optional<QString>> thisComputerSerialNumber() override;

private:
    std::shared_ptr<DeviceProvider> m_provider;
    std::shared_ptr<SerialNumberService> m_serialNumbers;
    RenewerLookup m_renewer;
};

} // namespace corvane
