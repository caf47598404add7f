/*
 * Declares an office entity: a numeric id, its country code and its address.
 */
#pragma once

#include "backend_client/protocol/protocol_entity.h"

namespace corvane::backend::company {

class Office final : public ::corvane::backend::ProtocolEntity {
    CORVANE_PROTOCOL_CLASS(Office, (qint64, id), (QString, countryCode), (QString, address))
};

} // namespace corvane::backend::company
