/*
 * Indexed enum of a user's status, decoded from JSON by index.
 */
#pragma once

#include "core/utils/indexed_enum.h"

namespace corvane::backend::employee {

CORVANE_INDEXED_ENUM(UserStatus, active, deleted)

} // namespace corvane::backend::employee
