#pragma once

#include "core/platform/connectivity_service.h"
#include "core/utils/record.h"
#include "domain/connection/connection_data.h"
#include "domain/session/session_repository.h"

namespace corvane {

// The streaming connection's state, one for one with the transport's own status.
enum class ServerConnectionStatus { connected, connecting, disconnected, waitingToRetry };

// Why the streaming connection was last lost, one for one with the transport's own cause.
enum class ConnectionLossCause {
    none,
    networkLost,
    refused,
    timedOut,
    hostNotFound,
    unreachable,
    closedByServer,
    unreadableMessage,
    upgradeRefused,
    authenticationRefused,
    noPingAnswer,
    proxyAuthenticationRequired,
    proxyFailed,
};

// The layer to blame when the General tab is not fully up; none when all is well.
enum class OfflineReason {
    none,
    noNetwork,
    serverRefused,
    serverTimedOut,
    serverNotFound,
    serverUnreachable,
    serverClosed,
    unreadableMessage,
    sessionRefused,
    authenticationRefused,
    noPingAnswer,
    // The system's proxy wants credentials; the client has none to give and never asks for any.
    proxyAuthenticationRequired,
    // The system's proxy cannot be reached or refuses the way to the server.
    proxyFailed,
    serverError,
    waitingForDeviceStatus,
    // The session's renewal is under way or set; the stream waits for it.
    renewingSession,
    // The renewal is tried again because the identity server refuses this application.
    identityServerRefusesClient,
    // The renewal is tried again because the identity server fails.
    identityServerFails,
    // The renewal is tried again because the backend does not take the renewed tokens.
    backendRenewalFails,
};

// Everything the General tab shows, built from the network, the streaming connection and the
// backend's latest device status.
class DeviceConnectionData final {
    CORVANE_RECORD(DeviceConnectionData, (ConnectivityKind, connectivity),
                   (ServerConnectionStatus, serverConnectionStatus),
                   (std::optional<ConnectionData>, connectionData), (bool, isServerException),
                   (ConnectionLossCause, lossCause), (bool, isRenewingSession),
                   (SessionRenewalFault, renewalFault))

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

    // The network first, then what the backend said while connected; otherwise the last loss. A loss
    // to the network, once the network is back, is only the reconnection still under way.
    OfflineReason offlineReason() const {
        if (hasNoInternetConnection())
            return OfflineReason::noNetwork;
        if (serverConnectionStatus() == ServerConnectionStatus::connected) {
            if (isServerException())
                return OfflineReason::serverError;
            return connectionData() ? OfflineReason::none : OfflineReason::waitingForDeviceStatus;
        }
        // While the session is renewed, a refusal of the old one is no news; a loss on the way to the
        // server still says more than the renewal does.
        if (isRenewingSession() && (lossCause() == ConnectionLossCause::authenticationRefused ||
                                    lossCause() == ConnectionLossCause::none)) {
            switch (renewalFault()) {
            case SessionRenewalFault::none:
                return OfflineReason::renewingSession;
            case SessionRenewalFault::identityServerRefusesClient:
                return OfflineReason::identityServerRefusesClient;
            case SessionRenewalFault::identityServer:
                return OfflineReason::identityServerFails;
            case SessionRenewalFault::backend:
                return OfflineReason::backendRenewalFails;
            case SessionRenewalFault::proxyAuthenticationRequired:
                return OfflineReason::proxyAuthenticationRequired;
            case SessionRenewalFault::proxy:
                return OfflineReason::proxyFailed;
            }
            return OfflineReason::renewingSession;
        }
        switch (lossCause()) {
        case ConnectionLossCause::none:
        case ConnectionLossCause::networkLost:
            return OfflineReason::none;
        case ConnectionLossCause::refused:
            return OfflineReason::serverRefused;
        case ConnectionLossCause::timedOut:
            return OfflineReason::serverTimedOut;
        case ConnectionLossCause::hostNotFound:
            return OfflineReason::serverNotFound;
        case ConnectionLossCause::unreachable:
            return OfflineReason::serverUnreachable;
        case ConnectionLossCause::closedByServer:
            return OfflineReason::serverClosed;
        case ConnectionLossCause::unreadableMessage:
            return OfflineReason::unreadableMessage;
        case ConnectionLossCause::upgradeRefused:
            return OfflineReason::sessionRefused;
        case ConnectionLossCause::authenticationRefused:
            return OfflineReason::authenticationRefused;
        case ConnectionLossCause::noPingAnswer:
            return OfflineReason::noPingAnswer;
        case ConnectionLossCause::proxyAuthenticationRequired:
            return OfflineReason::proxyAuthenticationRequired;
        case ConnectionLossCause::proxyFailed:
            return OfflineReason::proxyFailed;
        }
        return OfflineReason::none;
    }
};

} // namespace corvane
