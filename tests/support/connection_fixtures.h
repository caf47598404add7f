#pragma once

#include "backend_client/corvane_be_client/server_exception.h"
#include "backend_client/corvane_be_client/streaming_status.h"
#include "backend_client/devices_client/device_connection_status.h"
#include "backend_client/protocol/protocol_value.h"
#include "domain/connection/device_connection_data.h"

#include <optional>

namespace corvane::testing {

inline backend::location::Location place(const QString &city, const QString &country, const QString &code) {
    namespace loc = backend::location;
    return loc::Location({
        .id = 7,
        .country = loc::Country({.id = 3, .name = country, .code = code}),
        .city = loc::City({.id = 11, .name = city, .countryId = 3}),
    });
}

inline backend::devices::DeviceConnectionStatus
deviceStatus(const QString &ip, std::optional<backend::location::Location> location = std::nullopt) {
    return backend::devices::DeviceConnectionStatus(
        {.ip = ip,
         .location = std::move(location),
         .dateTime = Timestamp::fromIso8601OrThrow(QStringLiteral("2024-05-02T10:00:00Z"))});
}

inline backend::ProtocolValue
deviceStatusMessage(const QString &ip, std::optional<backend::location::Location> location = std::nullopt) {
    return backend::ProtocolValue::of(deviceStatus(ip, std::move(location)),
                                      QStringLiteral("DeviceConnectionStatus"));
}

inline backend::ProtocolValue serverExceptionMessage() {
    return backend::ProtocolValue::of(
        backend::ServerException({.message = QStringLiteral("device session not found"),
                                  .errorType = backend::ServerExceptionType::deviceSessionNotFound}),
        QStringLiteral("ServerException"));
}

inline ConnectionData someConnectionData(std::optional<QString> city = QStringLiteral("Zagreb"),
                                         std::optional<QString> country = QStringLiteral("Croatia"),
                                         std::optional<QString> code = QStringLiteral("HR")) {
    return ConnectionData({
        .ip = QStringLiteral("203.0.113.7"),
        .location = Location(
            {.city = std::move(city), .country = std::move(country), .countryCode = std::move(code)}),
    });
}

inline DeviceConnectionData dataOf(ConnectivityKind connectivity, ServerConnectionStatus status,
                                   std::optional<ConnectionData> data = std::nullopt,
                                   bool isServerException = false) {
    return DeviceConnectionData({
        .connectivity = connectivity,
        .serverConnectionStatus = status,
        .connectionData = std::move(data),
        .isServerException = isServerException,
    });
}

} // namespace corvane::testing

Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(corvane::ConnectivityKind)
Q_DECLARE_METATYPE(corvane::ServerConnectionStatus)
Q_DECLARE_METATYPE(corvane::backend::StreamingStatus)
