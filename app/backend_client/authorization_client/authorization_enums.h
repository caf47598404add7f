/*
 * Declares the authorization error kinds as an indexed enum whose only value is tokenNotValid.
 */
#pragma once

#include "core/utils/indexed_enum.h"

namespace corvane::backend::authorization {

CORVANE_INDEXED_ENUM(AuthExceptionType, tokenNotValid)

} // namespace corvane::backend::authorization
