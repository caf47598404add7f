#pragma once

#include "backend_client/devices_client/device_info.h"
#include "core/device_info/device_info.h"

namespace corvane {

class DeviceInfoMapper {
public:
    // The description sent at sign-in: every text field as it is (an empty udid stays empty).
    static backend::devices::DeviceInfo toEntity(const DeviceInfo &info);
};

} // namespace corvane
