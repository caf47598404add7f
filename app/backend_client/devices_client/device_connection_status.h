/*
 * One connection report in the devices module: an IP text, an optional nested location and a
 * timestamp, declared once through the protocol-class macro.
 */
#pragma once

#include "backend_client/location_client/location.h"
#include "backend_client/protocol/protocol_entity.h"

namespace corvane::backend::devices {

class DeviceConnectionStatus final : public ::corvane::backend::ProtocolEntity {
    CORVANE_PROTOCOL_CLASS(DeviceConnectionStatus, (QString, ip),
                           (std::optional<location::Location>, location), (::corvane::Timestamp, dateTime))
};

} // namespace corvane::backend::devices
