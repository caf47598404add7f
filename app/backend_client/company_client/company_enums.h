/*
 * Declares an org unit type's status as an indexed enum: active, deleted or unknown.
 */
#pragma once

#include "core/utils/indexed_enum.h"

namespace corvane::backend::company {

CORVANE_INDEXED_ENUM(OrgUnitTypeStatus, active, deleted, unknown)

} // namespace corvane::backend::company
