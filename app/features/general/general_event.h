/*
 * Event for the General bloc: one alternative carrying each newly received connection record.
 */
#pragma once

#include "domain/connection/device_connection_data.h"

#include <variant>

namespace corvane {

struct UpdateDeviceConnectionData {
    DeviceConnectionData deviceConnectionData;
};
using GeneralEvent = std::variant<UpdateDeviceConnectionData>;

} // namespace corvane
