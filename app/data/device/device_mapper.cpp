/*
 * Converts a backend user-device record into the domain Device field by field. The operating
 * system is translated through OperatingSystemMapper, and the protocol's addedAt is stored as
 * addedDate.
 */
#include "device_mapper.h"

#include "data/device_info/operating_system_mapper.h"

namespace corvane {

Device DeviceMapper::fromEntity(const backend::devices::UserDevice &device) {
    return Device({
        .id = device.id(),
        .name = device.name(),
        .serialNumber = device.serialNumber(),
        .udid = device.udid(),
        .model = device.model(),
        .system = OperatingSystemMapper::fromEntity(device.system()),
        .addedDate = device.addedAt(),
        .lastUpdated = device.lastUpdated(),
        .isDefault = device.isDefault(),
    });
}

} // namespace corvane
