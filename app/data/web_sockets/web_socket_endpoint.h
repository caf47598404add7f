#pragma once

#include "backend_client/transport/endpoint_client.h"

#include <optional>

namespace corvane {

// Follows one endpoint's streaming messages across reconnections: its stream shows none at every new
// connection and then that connection's messages, and gives the latest to each new listener.
class WebSocketEndpoint {
public:
    explicit WebSocketEndpoint(backend::EndpointBase &endpoint) : m_endpoint(endpoint) {}

    Stream<std::optional<backend::ProtocolValue>> onChanged();
    // On each new connection, once the stream has been asked for.
    void setUpListener();
    // On each loss: what the old connection left undelivered is dropped.
    void reset();
    void dispose();

    bool isRequested() const { return m_requested; }

private:
    backend::EndpointBase &m_endpoint;
    LatestValueController<std::optional<backend::ProtocolValue>> m_latest{std::nullopt};
    bool m_requested = false;
    Subscription m_subscription;
};

} // namespace corvane
