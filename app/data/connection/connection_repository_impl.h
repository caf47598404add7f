#pragma once

#include "data/connection/combine_connection_data.h"
#include "domain/connection/connection_repository.h"

#include <functional>
#include <memory>

namespace corvane {

// Where the three inputs come from. Each is read anew for every observer: reading the device status
// attaches the streaming provider to the server, so it is read first.
struct ConnectionSources {
    std::function<Stream<std::optional<backend::ProtocolValue>>()> deviceStatus;
    std::function<Stream<backend::StreamingStatus>()> streamingStatus;
    std::function<Stream<ConnectivityKind>()> connectivity;
    // Why the streaming connection was last lost; without it every record says none.
    LossCauseReader lossCause = {};
    // Whether the session's renewal is under way or set; without it, never.
    RenewingReader renewingSession = {};
    // Which server a failing renewal stumbles on; without it, none.
    RenewalFaultReader renewalFault = {};

    // From the streaming provider and the connectivity watch of the auth scope; both are kept alive
    // by the readers.
    template <typename WebSocketProvider, typename ConnectionManager>
    static ConnectionSources of(std::shared_ptr<WebSocketProvider> sockets,
                                std::shared_ptr<ConnectionManager> internet) {
        return {
            .deviceStatus = [sockets] { return sockets->onDeviceConnectionStatusChanged(); },
            .streamingStatus = [sockets] { return sockets->onConnectionStatusChanged(); },
            .connectivity = [internet] { return internet->onConnectivityChanged(); },
        };
    }
};

class ConnectionRepositoryImpl final : public ConnectionRepository {
public:
    explicit ConnectionRepositoryImpl(ConnectionSources sources) : m_sources(std::move(sources)) {}

    Stream<DeviceConnectionData> observeConnectionData() const override {
        auto deviceStatus = m_sources.deviceStatus();
        auto streamingStatus = m_sources.streamingStatus();
        auto connectivity = m_sources.connectivity();
        return combineConnectionData(std::move(deviceStatus), std::move(streamingStatus),
                                     std::move(connectivity), m_sources.lossCause, m_sources.renewingSession,
                                     m_sources.renewalFault);
    }

private:
    ConnectionSources m_sources;
};

} // namespace corvane
