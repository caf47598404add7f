#pragma once

#include "core/platform/connectivity_service.h"
#include "core/utils/record.h"
#include "domain/connection/connection_data.h"

namespace corvane {

// The streaming connection's state, one for one with the transport's own status.
enum class ServerConnectionStatus { connected, connecting, disconnected, waitingToRetry };

// Everything the General tab shows, built from the network, the streaming connection and the
// backend's latest device status.
class DeviceConnectionData final {
    CORVANE_RECORD(DeviceConnectionData, (ConnectivityKind, connectivity),
                   (ServerConnectionStatus, serverConnectionStatus),
                   (std::optional<ConnectionData>, connectionData), (bool, isServerException))

public:
    bool hasNoInternetConnection() const { return connectivity() == ConnectivityKind::none; }

    // Without a network the connection waits for one rather than retrying, so only an active
    // attempt counts then.
    bool isTryingToConnectToServer() const {
        return (!hasNoInternetConnection() &&
                serverConnectionStatus() == ServerConnectionStatus::waitingToRetry) ||
               serverConnectionStatus() == ServerConnectionStatus::connecting;
    }

    // Connected, but the backend has not sent the device status yet. Its error message ends the wait
    // too: the values are then unknown, not still coming.
    bool isLoadingData() const {
        return serverConnectionStatus() == ServerConnectionStatus::connected &&
               !connectionData().has_value() && !isServerException();
    }
};

} // namespace corvane
