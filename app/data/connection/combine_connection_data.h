#pragma once

#include "backend_client/corvane_be_client/streaming_status.h"
#include "backend_client/protocol/protocol_value.h"
#include "core/async/stream.h"
#include "core/platform/connectivity_service.h"
#include "domain/connection/device_connection_data.h"

#include <functional>
#include <optional>

namespace corvane {

ServerConnectionStatus serverConnectionStatusOf(backend::StreamingStatus status);
ConnectionLossCause connectionLossCauseOf(backend::StreamingLossCause cause);

// Read when a record is built rather than followed as a fourth source: the cause changes only with
// the status, which already brings a record, and a source of its own would add records.
using LossCauseReader = std::function<backend::StreamingLossCause()>;
// Read the same way: whether the session's renewal is under way or set, and where a failing one
// stumbles.
using RenewingReader = std::function<bool()>;
using RenewalFaultReader = std::function<SessionRenewalFault()>;

// One record from the latest value of each source. The address is shown only while connected: a
// message kept from an earlier connection must not pass for the current one.
DeviceConnectionData deviceConnectionDataOf(
    const std::optional<backend::ProtocolValue> &deviceStatus, backend::StreamingStatus streamingStatus,
    ConnectivityKind connectivity, backend::StreamingLossCause lossCause = backend::StreamingLossCause::none,
    bool renewingSession = false, SessionRenewalFault renewalFault = SessionRenewalFault::none);

// Nothing until every source has given a value, then one record per value of any source (equal ones
// included). Each listener gets its own subscriptions to the three sources.
Stream<DeviceConnectionData> combineConnectionData(Stream<std::optional<backend::ProtocolValue>> deviceStatus,
                                                   Stream<backend::StreamingStatus> streamingStatus,
                                                   Stream<ConnectivityKind> connectivity,
                                                   LossCauseReader lossCause = {},
                                                   RenewingReader renewingSession = {},
                                                   RenewalFaultReader renewalFault = {});

} // namespace corvane
