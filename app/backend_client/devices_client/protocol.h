/*
 * Declares the devices module's decoder. It owns the listed classes and enums, plus lists of
 * UserDevice. A type it does not own is tried through the location protocol and then as a
 * primitive. Envelopes whose class name starts with "location." are handed to that module. The
 * private constructor leaves instance() as the only way to get an object.
 */
#pragma once

#include "backend_client/devices_client/device_connection_status.h"
#include "backend_client/devices_client/device_info.h"
#include "backend_client/devices_client/devices_enums.h"
#include "backend_client/devices_client/user_device.h"
#include "backend_client/location_client/protocol.h"
#include "backend_client/protocol/protocol_serializer.h"

namespace corvane::backend::devices {

// Typed and class-name decoding of the devices module.
class Protocol final
    : public ModuleProtocol<Protocol,
                            TypeList<DeviceConnectionStatusRequest, DeviceInfo, DeviceOwnership,
                                     DeviceConnectionStatus, OperatingSystem, UserDevice>,
                            TypeList<QList<UserDevice>>, location::Protocol> {
public:
    static constexpr std::string_view prefix = "devices.";
    static const Protocol &instance();

private:
    Protocol() = default;
};

} // namespace corvane::backend::devices
