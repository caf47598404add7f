#pragma once

#include "core/device_info/device_info.h"
#include "core/platform/host_info_service.h"
#include "core/platform/method_channel.h"

#include <QCoroTask>
#include <memory>

namespace corvane {

// Describes this computer: the host's facts and the serial number from the host channel. Asks anew on
// every call; nothing is cached.
class DeviceInfoService {
public:
    DeviceInfoService(std::shared_ptr<HostInfoService> hostInfo,
                      std::shared_ptr<MethodChannelRegistry> channels);
    virtual ~DeviceInfoService() = default;

    // Raises CorvaneError "Failed to get device info: <text form of the cause>".
    virtual QCoro::Task<DeviceInfo> getDeviceInfo();

private:
    std::shared_ptr<HostInfoService> m_hostInfo;
    std::shared_ptr<MethodChannelRegistry> m_channels;
};

} // namespace corvane
