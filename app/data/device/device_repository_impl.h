#pragma once

#include "core/services/serial_number_service.h"
#include "data/device/device_provider.h"
#include "domain/device/device_repository.h"

#include <memory>

namespace corvane {

// Nothing is kept: every fetch asks the backend, every serial number the host.
class DeviceRepositoryImpl final : public DeviceRepository {
public:
    explicit DeviceRepositoryImpl(std::shared_ptr<DeviceProvider> provider,
                                  std::shared_ptr<SerialNumberService> serialNumbers = nullptr)
        : m_provider(std::move(provider)), m_serialNumbers(std::move(serialNumbers)) {}

    QCoro::Task<QList<Device>> fetchDevices() override { return m_provider->fetchDevices(); }
    // Blank counts as unknown: it would match a device registered without one.
    QCoro::Task<std::optional<QString>> thisComputerSerialNumber() override;

private:
    std::shared_ptr<DeviceProvider> m_provider;
    std::shared_ptr<SerialNumberService> m_serialNumbers;
};

} // namespace corvane
