/*
 * The device provider backed by a shared server pod provider, which fetchDevices asks for the
 * user's devices on every call.
 */
#pragma once

#include "data/device/device_provider.h"
#include "data/server_pod/server_pod_provider.h"

#include <memory>

namespace corvane {

class DeviceProviderImpl final : public DeviceProvider {
public:
    explicit DeviceProviderImpl(std::shared_ptr<ServerPodProvider> serverPod)
        : m_serverPod(std::move(serverPod)) {}

    QCoro::Task<QList<Device>> fetchDevices() override;

private:
    std::shared_ptr<ServerPodProvider> m_serverPod;
};

} // namespace corvane
