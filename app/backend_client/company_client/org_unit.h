/*
 * Declares an organisational unit: its id, the id of its type and its name.
 */
#pragma once

#include "backend_client/protocol/protocol_entity.h"

namespace corvane::backend::company {

class OrgUnit final : public ::corvane::backend::ProtocolEntity {
    CORVANE_PROTOCOL_CLASS(OrgUnit, (qint64, id), (qint64, typeId), (QString, name))
};

} // namespace corvane::backend::company
