/*
 * Converts the core device description into the backend's DeviceInfo. The text fields are copied
 * unchanged, and the operating system becomes the value of the same name.
 */
#include "device_info_mapper.h"

#include "data/device_info/operating_system_mapper.h"

namespace corvane {

backend::devices::DeviceInfo DeviceInfoMapper::toEntity(const DeviceInfo &info) {
    return backend::devices::DeviceInfo({
        .serialNumber = info.serialNumber(),
        .udid = info.udid(),
        .model = info.model(),
        .name = info.name(),
        .system = OperatingSystemMapper::toEntity(info.system()),
    });
}

} // namespace corvane
