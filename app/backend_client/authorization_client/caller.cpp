/*
 * Sends the authorization module's calls through the shared EndpointClient and registers the three
 * endpoints with their module caller. Each endpoint names itself and the "call" method, wraps its
 * input under "input" and names the result type to decode, with the authorization Protocol as its
 * decoder.
 */
#include "backend_client/authorization_client/caller.h"

#include "backend_client/authorization_client/protocol.h"

namespace corvane::backend::authorization {

QCoro::Task<AuthSession> EndpointLogin::call(LoginInput input) {
    // Arguments are always a JSON object; an input sits under the "input" key, serialised by its
    // toJson.
    Json arguments = Json::object();
    arguments["input"] = input.toJson();
    // The reply is decoded as AuthSession using the authorization Protocol, which also lists
    // AuthException.
    return client().callEndpoint<AuthSession, Protocol>(name(), QStringLiteral("call"), std::move(arguments));
}

QCoro::Task<> EndpointLogout::call() {
    Json arguments = Json::object();
    // Logout sends an empty object and expects no result, so no decoding protocol is named.
    return client().callEndpoint<void>(name(), QStringLiteral("call"), std::move(arguments));
}

QCoro::Task<AuthSession> EndpointRefreshToken::call(RefreshTokenInput input) {
    Json arguments = Json::object();
    arguments["input"] = input.toJson();
    return client().callEndpoint<AuthSession, Protocol>(name(), QStringLiteral("call"), std::move(arguments));
}

Caller::Caller(EndpointClient &client)
    : ModuleCallerBase(client), login(*this), logout(*this), refreshToken(*this) {
    // Registration follows member construction, so each endpoint is complete before the caller
    // records it.
    addEndpoint(login);
    addEndpoint(logout);
    addEndpoint(refreshToken);
}

} // namespace corvane::backend::authorization
