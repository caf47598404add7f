#pragma once

namespace corvane::backend {

// The state of the streaming connection as its users see it; the client itself never reports
// waitingToRetry, only the handler that reconnects does.
enum class StreamingStatus { connected, connecting, disconnected, waitingToRetry };

// Why the last streaming connection ended, or why the last attempt never got up. Kept until the next
// loss, so that the attempts in between can still say what went wrong before.
enum class StreamingLossCause {
    none,                  // nothing lost yet, or this side closed it on purpose
    networkLost,           // closed because the computer lost its network
    refused,               // nobody listens at the backend's address
    timedOut,              // the backend's address did not answer in time
    hostNotFound,          // the backend's name does not resolve
    unreachable,           // any other failure to reach the backend
    closedByServer,        // the backend ended an open connection
    unreadableMessage,     // the backend sent a frame that could not be delivered
    upgradeRefused,        // the upgrade was answered with an HTTP error other than 401 (a 403, say)
    authenticationRefused, // the backend refused the session's credentials (401, its authorization error)
    noPingAnswer,          // connected, but the backend never answered the ping
    proxyAuthenticationRequired, // the system's proxy wants credentials, which are never given
    proxyFailed,                 // the system's proxy cannot be reached, or refused the way to the backend
};

} // namespace corvane::backend
