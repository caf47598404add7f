/*
 * Declares a professional level entity: an id, a translation string and a value string.
 */
#pragma once

#include "backend_client/protocol/protocol_entity.h"

namespace corvane::backend::company {

class ProfessionalLevel final : public ::corvane::backend::ProtocolEntity {
    CORVANE_PROTOCOL_CLASS(ProfessionalLevel, (qint64, id), (QString, translation), (QString, value))
};

} // namespace corvane::backend::company
