#pragma once

#include "core/managers/internet_connection_manager.h"
#include "data/server_pod/server_pod_client_provider.h"
#include "data/web_sockets/streaming_connection_handler.h"

#include <memory>

namespace corvane {

// Owns the handler that keeps the backend's streaming connection open and publishes its status.
// Derived providers hear of each connection and each loss to set their endpoints up and reset them.
class ServerPodWebSocketProviderCore {
public:
    ServerPodWebSocketProviderCore(std::shared_ptr<ServerPodClientProvider> clientProvider,
                                   std::shared_ptr<InternetConnectionManager> internet, TimerSource &timers);
    virtual ~ServerPodWebSocketProviderCore();
    ServerPodWebSocketProviderCore(const ServerPodWebSocketProviderCore &) = delete;
    ServerPodWebSocketProviderCore &operator=(const ServerPodWebSocketProviderCore &) = delete;

    // Latest-value stream, starting with disconnected.
    Stream<backend::StreamingStatus> onConnectionStatusChanged() const { return m_status.stream(); }

    // Starts connecting unless a handler already looks after the connection.
    void attachToStreamingServer();
    QCoro::Task<> connectWebSocket();
    // A connection waiting to retry tries again at once; nothing happens without a handler. True when
    // an attempt was started.
    bool reconnectNow();
    // Why the streaming connection was last lost.
    backend::StreamingLossCause lastLossCause() const { return client().streaming().lastLossCause(); }
    virtual QCoro::Task<> disconnectWebSocket();
    virtual void onWebSocketConnected();
    virtual void onWebSocketDisconnected();
    virtual void dispose();

    bool isConnected() const { return m_connected; }
    bool hasHandler() const { return static_cast<bool>(m_handler); }

protected:
    backend::Client &client() const { return m_clientProvider->client(); }

private:
    void initializeStreamingConnectionHandler();
    void onHandlerState(const StreamingConnectionHandlerState &state);

    std::shared_ptr<ServerPodClientProvider> m_clientProvider;
    std::shared_ptr<InternetConnectionManager> m_internet;
    TimerSource &m_timers;
    LatestValueController<backend::StreamingStatus> m_status{backend::StreamingStatus::disconnected};
    bool m_connected = false;
    std::unique_ptr<StreamingConnectionHandler> m_handler;
};

} // namespace corvane
