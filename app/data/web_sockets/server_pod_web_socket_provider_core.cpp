/*
 * Runs the backend client's streaming connection through a StreamingConnectionHandler created on
 * first use. It turns the handler's reports into a latest-value status stream and into connect and
 * disconnect hooks for derived providers. attachToStreamingServer or connectWebSocket create the
 * handler and open the connection. onHandlerState decides from the previous status and m_connected
 * whether a report is a new connection or a loss. disconnectWebSocket and dispose tear the handler
 * down.
 */
#include "server_pod_web_socket_provider_core.h"

#include "core/async/detached_task.h"
#include "core/logging/log_categories.h"

#include <QPointer>

namespace corvane {

using backend::StreamingStatus;

namespace {

// The QPointer becomes null once the manager QObject is destroyed, and the check then answers
// false instead of reaching it.
QCoro::Task<bool> askForInternet(QPointer<InternetConnectionManager> internet) {
    co_return internet && internet->hasInternet();
}

} // namespace

ServerPodWebSocketProviderCore::ServerPodWebSocketProviderCore(
    std::shared_ptr<ServerPodClientProvider> clientProvider,
    std::shared_ptr<InternetConnectionManager> internet, TimerSource &timers)
    : m_clientProvider(std::move(clientProvider)), m_internet(std::move(internet)), m_timers(timers) {}

ServerPodWebSocketProviderCore::~ServerPodWebSocketProviderCore() = default;

void ServerPodWebSocketProviderCore::attachToStreamingServer() {
    if (m_handler)
        return;
    // Not awaited: the caller gets its stream at once while the opening runs in the background.
    runDetached(connectWebSocket(), lcStream(), QStringLiteral("Opening the streaming connection"));
}

QCoro::Task<> ServerPodWebSocketProviderCore::connectWebSocket() {
    initializeStreamingConnectionHandler();
    co_await m_handler->connect();
}

bool ServerPodWebSocketProviderCore::reconnectNow() {
    return m_handler && m_handler->reconnectNow();
}

void ServerPodWebSocketProviderCore::initializeStreamingConnectionHandler() {
    backend::Client &backendClient = client();
    // The connectivity monitor is installed only when the client has none and a manager was given,
    // and this check runs even when a handler already exists.
    if (!backendClient.hasConnectivityMonitor() && m_internet)
        backendClient.setConnectivityMonitor(m_internet->onConnectivityChanged());
    if (m_handler)
        return;
    m_handler = std::make_unique<StreamingConnectionHandler>(
        backendClient, m_timers,
        [internet = QPointer<InternetConnectionManager>(m_internet.get())] {
            return askForInternet(internet);
        },
        [this](const StreamingConnectionHandlerState &state) { onHandlerState(state); });
}

void ServerPodWebSocketProviderCore::onHandlerState(const StreamingConnectionHandlerState &state) {
    const std::optional<StreamingStatus> previous = m_status.value();
    // For example, previous disconnected, report connected and m_connected false gives a connect;
    // a repeated connected report, with previous already connected, gives none.
    const bool connect =
        state.status == StreamingStatus::connected && previous != state.status && !m_connected;
    // waitingToRetry always counts as a loss, so the disconnect hook runs again on every countdown
    // report; disconnected counts only while a connection was up.
    const bool disconnect = state.status == StreamingStatus::waitingToRetry ||
                            (state.status == StreamingStatus::disconnected && m_connected);
    // The endpoints are set up before the status says connected: until then they still hold the last
    // connection's messages, which must not be published as this connection's.
    if (connect)
        onWebSocketConnected();
    m_status.add(state.status); // a closed stream takes nothing
    if (disconnect)
        onWebSocketDisconnected();
}

void ServerPodWebSocketProviderCore::onWebSocketConnected() {
    m_connected = true;
}

void ServerPodWebSocketProviderCore::onWebSocketDisconnected() {
    m_connected = false;
}

QCoro::Task<> ServerPodWebSocketProviderCore::disconnectWebSocket() {
    // Moving the handler out leaves m_handler null at once, so hasHandler is false and attach may
    // build a new one; the old handler is destroyed at the end of the block.
    if (auto handler = std::move(m_handler)) {
        // Disposing first removes the status listener, so the closing connection reports nothing
        // back to onHandlerState.
        handler->dispose();
        handler->close();
    }
    co_return;
}

void ServerPodWebSocketProviderCore::dispose() {
    runDetached(disconnectWebSocket(), lcStream(), QStringLiteral("Closing the streaming connection"));
    // Closing the status stream means later adds are dropped, so nothing from the closing
    // connection is published.
    m_status.close();
}

} // namespace corvane
