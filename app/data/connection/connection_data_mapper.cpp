/*
 * Builds the domain connection record from a device-connection-status message: the IP and, when a
 * location is present, its city, country name and country code.
 */
#include "connection_data_mapper.h"

namespace corvane {

ConnectionData ConnectionDataMapper::fromEntity(const backend::devices::DeviceConnectionStatus &status) {
    // Left default-constructed when the message has no location.
    Location location;
    if (const auto &place = status.location()) {
        location = Location({
            .city = place->city().name(),
            .country = place->country().name(),
            .countryCode = place->country().code(),
        });
    }
    return ConnectionData({.ip = status.ip(), .location = std::move(location)});
}

} // namespace corvane
