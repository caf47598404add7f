/*
 * Declares the authorization module's Protocol, the decoder that endpoint calls of this module
 * pass to callEndpoint. It lists the exception, enum, session and input types this module can
 * decode, and passes devices::Protocol as a further argument, since LoginInput carries a
 * devices::DeviceInfo.
 */
#pragma once

#include "backend_client/authorization_client/auth_exception.h"
#include "backend_client/authorization_client/auth_session.h"
#include "backend_client/authorization_client/authorization_enums.h"
#include "backend_client/authorization_client/login_input.h"
#include "backend_client/authorization_client/refresh_token_input.h"
#include "backend_client/devices_client/protocol.h"
#include "backend_client/protocol/protocol_serializer.h"

namespace corvane::backend::authorization {

// Typed and class-name decoding of the authorization module.
class Protocol final
    : public ModuleProtocol<
          Protocol, TypeList<AuthException, AuthExceptionType, AuthSession, LoginInput, RefreshTokenInput>,
          TypeList<>, devices::Protocol> {
public:
    // The prefix that qualifies this module's names, as in "authorization.login".
    static constexpr std::string_view prefix = "authorization.";
    static const Protocol &instance();

private:
    // The constructor is private, so instance() provides the only object.
    Protocol() = default;
};

} // namespace corvane::backend::authorization
