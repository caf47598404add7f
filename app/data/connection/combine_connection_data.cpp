#include "combine_connection_data.h"

#include "backend_client/corvane_be_client/server_exception.h"
#include "backend_client/devices_client/device_connection_status.h"
#include "data/connection/connection_data_mapper.h"

namespace corvane {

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
    return ServerConnectionStatus::disconnected;
}

DeviceConnectionData deviceConnectionDataOf(const std::optional<backend::ProtocolValue> &deviceStatus,
                                            backend::StreamingStatus streamingStatus,
                                            ConnectivityKind connectivity) {
    std::optional<ConnectionData> connectionData;
    if (streamingStatus == backend::StreamingStatus::connected && deviceStatus) {
        if (const auto *status = deviceStatus->get<backend::devices::DeviceConnectionStatus>())
            connectionData = ConnectionDataMapper::fromEntity(*status);
    }
    return DeviceConnectionData({
        .connectivity = connectivity,
        .serverConnectionStatus = serverConnectionStatusOf(streamingStatus),
        .connectionData = std::move(connectionData),
        .isServerException = deviceStatus && deviceStatus->is<backend::ServerException>(),
    });
}

Stream<DeviceConnectionData> combineConnectionData(Stream<std::optional<backend::ProtocolValue>> deviceStatus,
                                                   Stream<backend::StreamingStatus> streamingStatus,
                                                   Stream<ConnectivityKind> connectivity) {
    return combineLatest(&deviceConnectionDataOf, std::move(deviceStatus), std::move(streamingStatus),
                         std::move(connectivity));
}

} // namespace corvane
