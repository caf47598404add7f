/*
 * Declares an org unit type: its id, a value with English and Russian variants, and a colour
 * string.
 */
#pragma once

#include "backend_client/protocol/protocol_entity.h"

namespace corvane::backend::company {

class OrgUnitType final : public ::corvane::backend::ProtocolEntity {
    CORVANE_PROTOCOL_CLASS(OrgUnitType, (qint64, id), (QString, value), (QString, valueEn),
                           (QString, valueRu), (QString, typeColor))
};

} // namespace corvane::backend::company
