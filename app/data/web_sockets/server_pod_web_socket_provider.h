#pragma once

#include "data/web_sockets/server_pod_web_socket_provider_core.h"
#include "data/web_sockets/web_socket_endpoint.h"

#include <array>

namespace corvane {

// The backend's pushed device status. Reading the stream is what opens the streaming connection.
class ServerPodWebSocketProvider final : public ServerPodWebSocketProviderCore {
public:
    ServerPodWebSocketProvider(std::shared_ptr<ServerPodClientProvider> clientProvider,
                               std::shared_ptr<InternetConnectionManager> internet, TimerSource &timers);

    // Latest-value stream: none at each new connection, then the connection's device-status messages
    // (DeviceConnectionStatus, or the backend's ServerException).
    Stream<std::optional<backend::ProtocolValue>> onDeviceConnectionStatusChanged();

    void onWebSocketConnected() override;
    void onWebSocketDisconnected() override;
    QCoro::Task<> disconnectWebSocket() override;
    void dispose() override;

private:
    std::array<WebSocketEndpoint *, 1> endpoints() { return {&m_deviceConnectionStatusEndpoint}; }
    void setUpStreamsOnConnect();
    void resetStreamsOnDisconnect();

    WebSocketEndpoint m_deviceConnectionStatusEndpoint;
};

} // namespace corvane
