#pragma once

#include "domain/connection/device_connection_data.h"

#include <optional>

namespace corvane {

// No equality on purpose: every record is a new state and reaches the views.
struct GeneralState {
    std::optional<DeviceConnectionData> deviceConnectionData;
};

} // namespace corvane
