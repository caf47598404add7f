#pragma once

#include "core/utils/record.h"
#include "domain/connection/location.h"

namespace corvane {

// The device's public address as the backend reports it over the streaming connection.
class ConnectionData final {
    CORVANE_RECORD(ConnectionData, (QString, ip), (Location, location))
};

} // namespace corvane
