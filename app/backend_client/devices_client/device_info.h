/*
 * A devices-module protocol record naming a device by serial number, UDID, model, name and
 * operating-system enum, declared once through the protocol-class macro.
 */
#pragma once

#include "backend_client/devices_client/devices_enums.h"
#include "backend_client/protocol/protocol_entity.h"

namespace corvane::backend::devices {

class DeviceInfo final : public ::corvane::backend::ProtocolEntity {
    CORVANE_PROTOCOL_CLASS(DeviceInfo, (QString, serialNumber), (QString, udid), (QString, model),
                           (QString, name), (OperatingSystem, system))
};

} // namespace corvane::backend::devices
