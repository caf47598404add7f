#pragma once

#include "data/device/device_provider.h"
#include "domain/device/device_repository.h"

#include <memory>

namespace corvane {

// Nothing is kept: every fetch asks the backend.
class DeviceRepositoryImpl final : public DeviceRepository {
public:
    explicit DeviceRepositoryImpl(std::shared_ptr<DeviceProvider> provider)
        : m_provider(std::move(provider)) {}

    QCoro::Task<QList<Device>> fetchDevices() override { return m_provider->fetchDevices(); }

private:
    std::shared_ptr<DeviceProvider> m_provider;
};

} // namespace corvane
