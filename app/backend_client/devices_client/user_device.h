/*
 * A devices-module protocol record of a device registered to a user: numeric id, name, serial
 * number, optional UDID, model, operating system, default flag, and added and last-updated
 * timestamps.
 */
#pragma once

#include "backend_client/devices_client/devices_enums.h"
#include "backend_client/protocol/protocol_entity.h"

namespace corvane::backend::devices {

class UserDevice final : public ::corvane::backend::ProtocolEntity {
    CORVANE_PROTOCOL_CLASS(UserDevice, (qint64, id), (QString, name), (QString, serialNumber),
                           (std::optional<QString>, udid), (QString, model), (OperatingSystem, system),
                           (bool, isDefault), (::corvane::Timestamp, addedAt),
                           (::corvane::Timestamp, lastUpdated))
};

} // namespace corvane::backend::devices
