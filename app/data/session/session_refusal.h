#pragma once

#include "domain/session/session_repository.h"

#include <exception>
#include <optional>

namespace corvane {

// Whether a failed renewal means the session itself was refused, so that trying again with the same
// tokens cannot help: the identity server's 400 "invalid_grant" (an expired or revoked refresh
// token), or the backend's own authentication error (its authorization error object, or a 401 whose
// body is the backend's JSON rather than a proxy's page). Every other answer may come from a server
// or a proxy that is wrong for a while ("invalid_client" after a rotated secret, a 403, an HTML page,
// a server error, no answer) and must not sign the employee out.
bool isSessionRefusal(const std::exception_ptr &failure);

// Whether the backend refused a call for its credentials, so that the same call may pass with a
// renewed session: a 401, or the backend's authorization error. A 403 refuses the call itself.
bool asksForRenewal(const std::exception_ptr &failure);

// Whether the identity server refuses this application rather than the session ("invalid_client",
// "unauthorized_client"): its client secret was rotated, or the server is misconfigured.
bool isClientRefusal(const std::exception_ptr &failure);

// The renewal's fault when the system's proxy stopped the call, on the way to either server; none
// when a server answered or the failure was not the proxy's.
std::optional<SessionRenewalFault> proxyRenewalFault(const std::exception_ptr &failure);

} // namespace corvane
