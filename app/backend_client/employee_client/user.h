/*
 * An employee-module protocol record of a user as the backend returns it: two ids, email, first
 * and last names in two forms, optional nested company objects (level, position, work format,
 * office and three org units), optional picture links, and creation and update timestamps. The
 * employee protocol does not own the company field types, so fromJson decodes them through the
 * modules it depends on.
 */
#pragma once

#include "backend_client/company_client/job_position.h"
#include "backend_client/company_client/office.h"
#include "backend_client/company_client/org_unit.h"
#include "backend_client/company_client/professional_level.h"
#include "backend_client/company_client/work_format.h"
#include "backend_client/protocol/protocol_entity.h"

namespace corvane::backend::employee {

class User final : public ::corvane::backend::ProtocolEntity {
    CORVANE_PROTOCOL_CLASS(
        User, (qint64, id), (qint64, hrmId), (QString, email), (QString, firstNameRu), (QString, firstNameEn),
        (QString, lastNameRu), (QString, lastNameEn),
        (std::optional<company::ProfessionalLevel>, professionalLevel),
        (std::optional<company::JobPosition>, jobPosition), (std::optional<company::WorkFormat>, workFormat),
        (std::optional<company::Office>, office), (std::optional<company::OrgUnit>, department),
        (std::optional<company::OrgUnit>, unit), (std::optional<company::OrgUnit>, division),
        (std::optional<QString>, linkProfilePicture), (std::optional<QString>, linkProfilePictureMini),
        (::corvane::Timestamp, createdAt), (::corvane::Timestamp, updatedAt))
};

} // namespace corvane::backend::employee
