// The device area builds the real DeviceInfoService; these tests replace getDeviceInfo() and only need
// the base class's constructor and its table of virtual functions to link.
#include "core/services/device_info_service.h"

namespace corvane {

DeviceInfoService::DeviceInfoService(std::shared_ptr<HostInfoService> hostInfo,
                                     std::shared_ptr<MethodChannelRegistry> channels)
    : m_hostInfo(std::move(hostInfo)), m_channels(std::move(channels)) {}

QCoro::Task<DeviceInfo> DeviceInfoService::getDeviceInfo() {
    throw CorvaneError(QStringLiteral("This test build has no device description"));
    co_return DeviceInfo();
}

} // namespace corvane
