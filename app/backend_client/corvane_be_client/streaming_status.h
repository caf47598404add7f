#pragma once

namespace corvane::backend {

// The state of the streaming connection as its users see it; the client itself never reports
// waitingToRetry, only the handler that reconnects does.
enum class StreamingStatus { connected, connecting, disconnected, waitingToRetry };

} // namespace corvane::backend
