/*
 * Declares an authorization error that carries a message and an AuthExceptionType, as a
 * ProtocolException listed by the authorization Protocol.
 */
#pragma once

#include "backend_client/authorization_client/authorization_enums.h"
#include "backend_client/protocol/protocol_entity.h"

namespace corvane::backend::authorization {

class AuthException final : public ::corvane::backend::ProtocolException {
    CORVANE_PROTOCOL_CLASS(AuthException, (QString, message), (AuthExceptionType, errorType))
};

} // namespace corvane::backend::authorization
