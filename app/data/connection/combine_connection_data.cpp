/*
 * Translates the backend's streaming state into the domain's connection record. Two switch-based
 * mappers convert the streaming status and loss-cause enumerations. deviceConnectionDataOf
 * assembles one record from a device-status message, the streaming status, the connectivity kind
 * and three extra readings. combineConnectionData feeds the three streams through combineLatest
 * into a RecordBuilder, which takes the readings at the moment each record is built.
 */
#include "combine_connection_data.h"

#include "backend_client/corvane_be_client/server_exception.h"
#include "backend_client/devices_client/device_connection_status.h"
#include "data/connection/connection_data_mapper.h"

namespace corvane {

// Each enumerator maps to the domain value of the same name.
ServerConnectionStatus serverConnectionStatusOf(backend::StreamingStatus status) {
    switch (status) {
    case backend::StreamingStatus::connected:
        return ServerConnectionStatus::connected;
    case backend::StreamingStatus::connecting:
        return ServerConnectionStatus::connecting;
    case backend::StreamingStatus::disconnected:
        return ServerConnectionStatus::disconnected;
    case backend::StreamingStatus::waitingToRetry:
        return ServerConnectionStatus::waitingToRetry;
    }
    // Reached only for a value outside the listed enumerators, such as one cast from an integer;
    // it is reported as disconnected.
    return ServerConnectionStatus::disconnected;
}

ConnectionLossCause connectionLossCauseOf(backend::StreamingLossCause cause) {
    using backend::StreamingLossCause;
    switch (cause) {
    case StreamingLossCause::none:
        return ConnectionLossCause::none;
    case StreamingLossCause::networkLost:
        return ConnectionLossCause::networkLost;
    case StreamingLossCause::refused:
        return ConnectionLossCause::refused;
    case StreamingLossCause::timedOut:
        return ConnectionLossCause::timedOut;
    case StreamingLossCause::hostNotFound:
        return ConnectionLossCause::hostNotFound;
    case StreamingLossCause::unreachable:
        return ConnectionLossCause::unreachable;
    case StreamingLossCause::closedByServer:
        return ConnectionLossCause::closedByServer;
    case StreamingLossCause::unreadableMessage:
        return ConnectionLossCause::unreadableMessage;
    case StreamingLossCause::upgradeRefused:
        return ConnectionLossCause::upgradeRefused;
    case StreamingLossCause::authenticationRefused:
        return ConnectionLossCause::authenticationRefused;
    case StreamingLossCause::noPingAnswer:
        return ConnectionLossCause::noPingAnswer;
    case StreamingLossCause::proxyAuthenticationRequired:
        return ConnectionLossCause::proxyAuthenticationRequired;
    case StreamingLossCause::proxyFailed:
        return ConnectionLossCause::proxyFailed;
    }
    // An unlisted value reports no loss cause.
    return ConnectionLossCause::none;
}

DeviceConnectionData deviceConnectionDataOf(const std::optional<backend::ProtocolValue> &deviceStatus,
                                            backend::StreamingStatus streamingStatus,
                                            ConnectivityKind connectivity,
                                            backend::StreamingLossCause lossCause, bool renewingSession,
                                            SessionRenewalFault renewalFault) {
    // Stays empty unless the stream is connected and the latest message is a connection status.
    // For example, connected with a ServerException message gives no address but sets
    // isServerException.
    std::optional<ConnectionData> connectionData;
    if (streamingStatus == backend::StreamingStatus::connected && deviceStatus) {
        // get gives a null pointer for a message of another type, which leaves connectionData
        // empty.
        if (const auto *status = deviceStatus->get<backend::devices::DeviceConnectionStatus>())
            connectionData = ConnectionDataMapper::fromEntity(*status);
    }
    // isServerException comes from the latest message whatever the streaming status, unlike the
    // address.
    return DeviceConnectionData({
        .connectivity = connectivity,
        .serverConnectionStatus = serverConnectionStatusOf(streamingStatus),
        .connectionData = std::move(connectionData),
        .isServerException = deviceStatus && deviceStatus->is<backend::ServerException>(),
        .lossCause = connectionLossCauseOf(lossCause),
        .isRenewingSession = renewingSession,
        .renewalFault = renewalFault,
    });
}

namespace {

// A plain struct rather than a lambda: the combined stream keeps a copy per listener and assigns it.
struct RecordBuilder {
    // Any of the three readers may be empty; operator() then uses none, false and none in their
    // place.
    LossCauseReader lossCause;
    RenewingReader renewingSession;
    RenewalFaultReader renewalFault;

    // The parameter order matches the order of the streams given to combineLatest: device status,
    // streaming status, connectivity.
    DeviceConnectionData operator()(const std::optional<backend::ProtocolValue> &deviceStatus,
                                    backend::StreamingStatus streamingStatus,
                                    ConnectivityKind connectivity) const {
        // The readers are called only when a stream emits, so a cause or fault that changes on its
        // own shows up with the next record.
        return deviceConnectionDataOf(deviceStatus, streamingStatus, connectivity,
                                      lossCause ? lossCause() : backend::StreamingLossCause::none,
                                      renewingSession && renewingSession(),
                                      renewalFault ? renewalFault() : SessionRenewalFault::none);
    }
};

} // namespace

Stream<DeviceConnectionData> combineConnectionData(Stream<std::optional<backend::ProtocolValue>> deviceStatus,
                                                   Stream<backend::StreamingStatus> streamingStatus,
                                                   Stream<ConnectivityKind> connectivity,
                                                   LossCauseReader lossCause, RenewingReader renewingSession,
                                                   RenewalFaultReader renewalFault) {
    // The builder is moved in first, and the streams follow in the order operator() takes its
    // parameters.
    return combineLatest(RecordBuilder{.lossCause = std::move(lossCause),
                                       .renewingSession = std::move(renewingSession),
                                       .renewalFault = std::move(renewalFault)},
                         std::move(deviceStatus), std::move(streamingStatus), std::move(connectivity));
}

} // namespace corvane
