/*
 * Declares the authorization endpoints (login, logout, token refresh) and the Caller that groups
 * them. Each endpoint passes its qualified name, such as "authorization.login", to EndpointBase
 * and offers one coroutine call returning its decoded result. Caller builds all three against
 * itself and registers them, so a caller reaches them as members, e.g.
 * client.modules().auth.login.call(input).
 */
#pragma once

#include "backend_client/authorization_client/auth_session.h"
#include "backend_client/authorization_client/login_input.h"
#include "backend_client/authorization_client/refresh_token_input.h"
#include "backend_client/transport/endpoint_client.h"

namespace corvane::backend::authorization {

class EndpointLogin final : public EndpointBase {
public:
    explicit EndpointLogin(ModuleCallerBase &caller)
        : EndpointBase(caller, QStringLiteral("authorization.login")) {}
    QCoro::Task<AuthSession> call(LoginInput input);
};

class EndpointLogout final : public EndpointBase {
public:
    explicit EndpointLogout(ModuleCallerBase &caller)
        : EndpointBase(caller, QStringLiteral("authorization.logout")) {}
    QCoro::Task<> call();
};

class EndpointRefreshToken final : public EndpointBase {
public:
    explicit EndpointRefreshToken(ModuleCallerBase &caller)
        : EndpointBase(caller, QStringLiteral("authorization.refreshToken")) {}
    QCoro::Task<AuthSession> call(RefreshTokenInput input);
};

// The endpoints of the authorization module.
class Caller final : public ModuleCallerBase {
public:
    explicit Caller(EndpointClient &client);

    // Members are constructed in declaration order, each given the Caller under construction as
    // its module.
    EndpointLogin login;
    EndpointLogout logout;
    EndpointRefreshToken refreshToken;
};

} // namespace corvane::backend::authorization
