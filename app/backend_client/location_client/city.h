/*
 * A location protocol record of a city: numeric id, name and the id of its country.
 */
#pragma once

#include "backend_client/protocol/protocol_entity.h"

namespace corvane::backend::location {

class City final : public ::corvane::backend::ProtocolEntity {
    CORVANE_PROTOCOL_CLASS(City, (qint64, id), (QString, name), (qint64, countryId))
};

} // namespace corvane::backend::location
