/*
 * Declares the company module's Protocol, which lists the entity and enum types this module can
 * decode: job positions, offices, org units and their types and statuses, professional levels and
 * work formats. Being a ModuleProtocol with a private constructor, it exists once through
 * instance().
 */
#pragma once

#include "backend_client/company_client/company_enums.h"
#include "backend_client/company_client/job_position.h"
#include "backend_client/company_client/office.h"
#include "backend_client/company_client/org_unit.h"
#include "backend_client/company_client/org_unit_type.h"
#include "backend_client/company_client/professional_level.h"
#include "backend_client/company_client/work_format.h"
#include "backend_client/protocol/protocol_serializer.h"

namespace corvane::backend::company {

// Typed and class-name decoding of the company module.
class Protocol final : public ModuleProtocol<Protocol,
                                             TypeList<JobPosition, Office, OrgUnit, OrgUnitType,
                                                      OrgUnitTypeStatus, ProfessionalLevel, WorkFormat>,
                                             TypeList<>> {
public:
    // The prefix that qualifies this module's names, in the same form as "authorization.".
    static constexpr std::string_view prefix = "company.";
    static const Protocol &instance();

private:
    Protocol() = default;
};

} // namespace corvane::backend::company
