#pragma once

#include "backend_client/devices_client/user_device.h"
#include "domain/device/device.h"

namespace corvane {

class DeviceMapper {
public:
    // Every field as the backend sent it; the registration time is the protocol's `addedAt`.
    static Device fromEntity(const backend::devices::UserDevice &device);
};

} // namespace corvane
