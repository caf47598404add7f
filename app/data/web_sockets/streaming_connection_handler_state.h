#pragma once

#include "backend_client/corvane_be_client/streaming_status.h"

namespace corvane {

// What the handler reports after each change of the connection.
struct StreamingConnectionHandlerState {
    backend::StreamingStatus status = backend::StreamingStatus::disconnected;

    bool operator==(const StreamingConnectionHandlerState &) const = default;
};

} // namespace corvane
