/*
 * A location protocol record of a country: numeric id, name and a code text.
 */
#pragma once

#include "backend_client/protocol/protocol_entity.h"

namespace corvane::backend::location {

class Country final : public ::corvane::backend::ProtocolEntity {
    CORVANE_PROTOCOL_CLASS(Country, (qint64, id), (QString, name), (QString, code))
};

} // namespace corvane::backend::location
