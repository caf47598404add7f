#pragma once

#include "backend_client/devices_client/device_connection_status.h"
#include "domain/connection/connection_data.h"

namespace corvane {

class ConnectionDataMapper {
public:
    // The address and the names of its place; a message without a location gives a Location with
    // nothing known. The message's time is not kept.
    static ConnectionData fromEntity(const backend::devices::DeviceConnectionStatus &status);
};

} // namespace corvane
