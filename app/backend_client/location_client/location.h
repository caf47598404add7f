/*
 * A location protocol record joining an id with full nested Country and City records, each decoded
 * through the protocol passed to fromJson.
 */
#pragma once

#include "backend_client/location_client/city.h"
#include "backend_client/location_client/country.h"
#include "backend_client/protocol/protocol_entity.h"

namespace corvane::backend::location {

class Location final : public ::corvane::backend::ProtocolEntity {
    CORVANE_PROTOCOL_CLASS(Location, (qint64, id), (Country, country), (City, city))
};

} // namespace corvane::backend::location
