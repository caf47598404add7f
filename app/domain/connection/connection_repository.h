#pragma once

#include "core/async/stream.h"
#include "domain/connection/device_connection_data.h"

namespace corvane {

class ConnectionRepository {
public:
    virtual ~ConnectionRepository() = default;

    // A new combined stream per call; its first value follows the subscription at once.
    virtual Stream<DeviceConnectionData> observeConnectionData() const = 0;
};

} // namespace corvane
