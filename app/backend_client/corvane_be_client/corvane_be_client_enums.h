/*
 * Declares two indexed enums of error kinds: KeyCloakExceptionType for certificate, JWT and token
 * failures, and ServerExceptionType for user, device-session and internal errors.
 */
#pragma once

#include "core/utils/indexed_enum.h"

namespace corvane::backend {

CORVANE_INDEXED_ENUM(KeyCloakExceptionType, failedToFetchCertificate, failedToParseJwt, certificateReadError,
                     invalidSignature, invalidField, failedToValidateToken, tokenIsExpired, unknownError)
CORVANE_INDEXED_ENUM(ServerExceptionType, userNotFound, userAlreadyExists, deviceSessionNotCreated,
                     deviceSessionNotFound, internal)

} // namespace corvane::backend
