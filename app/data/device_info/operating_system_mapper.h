#pragma once

#include "backend_client/devices_client/devices_enums.h"
#include "core/device_info/device_info.h"

namespace corvane {

class OperatingSystemMapper {
public:
    // The value of the same name; both enumerations keep the protocol's order.
    static backend::devices::OperatingSystem toEntity(OperatingSystem system);
    static OperatingSystem fromEntity(backend::devices::OperatingSystem system);
};

} // namespace corvane
