/*
 * Adds one endpoint, the device connection status, on top of the streaming core. Asking for its
 * stream attaches to the server. The core's connect and disconnect hooks are forwarded to every
 * endpoint, so their listeners are set up on each new connection and reset on each loss or
 * explicit disconnect. dispose closes the endpoints before the core.
 */
#include "server_pod_web_socket_provider.h"

namespace corvane {

ServerPodWebSocketProvider::ServerPodWebSocketProvider(
    std::shared_ptr<ServerPodClientProvider> clientProvider,
    std::shared_ptr<InternetConnectionManager> internet, TimerSource &timers)
    : ServerPodWebSocketProviderCore(clientProvider, std::move(internet), timers),
      m_deviceConnectionStatusEndpoint(clientProvider->client().modules().device.deviceStatus) {}

Stream<std::optional<backend::ProtocolValue>> ServerPodWebSocketProvider::onDeviceConnectionStatusChanged() {
    // Attaching does nothing when a handler already exists; the opening itself runs detached.
    attachToStreamingServer();
    return m_deviceConnectionStatusEndpoint.onChanged();
}

void ServerPodWebSocketProvider::onWebSocketConnected() {
    ServerPodWebSocketProviderCore::onWebSocketConnected();
    setUpStreamsOnConnect();
}

void ServerPodWebSocketProvider::onWebSocketDisconnected() {
    ServerPodWebSocketProviderCore::onWebSocketDisconnected();
    resetStreamsOnDisconnect();
}

QCoro::Task<> ServerPodWebSocketProvider::disconnectWebSocket() {
    // Resetting has to happen here: disposing the handler removes its status listener, so this
    // close never comes back as a disconnect hook.
    resetStreamsOnDisconnect();
    co_await ServerPodWebSocketProviderCore::disconnectWebSocket();
}

void ServerPodWebSocketProvider::dispose() {
    for (WebSocketEndpoint *endpoint : endpoints())
        endpoint->dispose();
    ServerPodWebSocketProviderCore::dispose();
}

void ServerPodWebSocketProvider::setUpStreamsOnConnect() {
    for (WebSocketEndpoint *endpoint : endpoints())
        endpoint->setUpListener();
}

void ServerPodWebSocketProvider::resetStreamsOnDisconnect() {
    for (WebSocketEndpoint *endpoint : endpoints())
        endpoint->reset();
}

} // namespace corvane
