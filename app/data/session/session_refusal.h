#pragma once

#include <exception>

namespace corvane {

// Whether a failed renewal or call means the session itself was refused, so that trying again with
// the same tokens cannot help: the identity server's 400 or 401 (an expired or revoked refresh token,
// a client it no longer knows), the backend's 401 or 403, or the backend's own authorization error.
// Anything else (no network, no answer, a server error, an unreadable answer) may pass.
bool isSessionRefusal(const std::exception_ptr &failure);

} // namespace corvane
