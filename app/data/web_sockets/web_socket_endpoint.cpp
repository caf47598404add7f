/*
 * Wraps one backend endpoint. onChanged marks it requested and hands out the latest-value stream.
 * On each connection, setUpListener pushes none and subscribes to the endpoint's stream. reset
 * drops the subscription and the endpoint's pending messages, and dispose closes the stream.
 */
#include "web_socket_endpoint.h"

#include "core/logging/log_categories.h"

namespace corvane {

Stream<std::optional<backend::ProtocolValue>> WebSocketEndpoint::onChanged() {
    m_requested = true;
    return m_latest.stream();
}

void WebSocketEndpoint::setUpListener() {
    // An endpoint nobody asked for never subscribes, even on connect.
    if (!m_requested)
        return;
    // None goes out before subscribing, so listeners see the new connection start before any of
    // its messages.
    m_latest.add(std::nullopt);
    // Cancelling the previous subscription first keeps two listeners from feeding m_latest.
    m_subscription.cancel();
    try {
        m_subscription = m_endpoint.stream().listen(
            [this](const backend::ProtocolValue &message) { m_latest.add(message); });
    } catch (const std::exception &error) {
        qCWarning(lcStream).noquote()
            << QStringLiteral("Cannot follow %1: %2").arg(m_endpoint.name(), QString::fromUtf8(error.what()));
    }
}

void WebSocketEndpoint::reset() {
    m_subscription.cancel();
    m_endpoint.messages().reset();
}

void WebSocketEndpoint::dispose() {
    m_subscription.cancel();
    m_latest.close();
}

} // namespace corvane
