#pragma once

#include "backend_client/corvane_be_client/connectivity_monitor.h"
#include "backend_client/corvane_be_client/streaming_status.h"
#include "backend_client/transport/endpoint_client.h"
#include "core/logging/log_categories.h"
#include "core/logging/repeated_failure_log.h"

#include <QAbstractSocket>
#include <QHash>
#include <QNetworkProxy>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QWebSocketProtocol>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWebSocket;

namespace corvane::backend {

// The backend's push channel: one WebSocket at a time, opened with a ping, whose text frames carry
// messages for endpoints by name. Its status is derived from the socket and whether anything has
// arrived on it yet; it never reconnects by itself (the handler above it does).
class StreamingConnection : public QObject {
    Q_OBJECT

public:
    using ListenerId = quint64;
    static constexpr std::chrono::milliseconds kFirstMessageTimeout{5000};
    // How long a polite close may take before the socket is dropped: a dead network never answers it.
    static constexpr std::chrono::milliseconds kCloseTimeout{1000};

    // `modules` in lookup order: an endpoint name found in a later module wins.
    StreamingConnection(EndpointClient &client, std::vector<ModuleCallerBase *> modules, TimerSource &timers,
                        QObject *parent = nullptr);
    ~StreamingConnection() override;

    // Nothing happens while a connection is open or being opened. Completes once the socket is started
    // (status connecting), not when it is up.
    QCoro::Task<> open();
    // Completes once the socket is gone; the status listeners hear of it when the listening ends.
    QCoro::Task<> close();

    StreamingStatus status() const;
    // Recorded before the status listeners hear of the loss, so they can read it.
    StreamingLossCause lastLossCause() const { return m_lastLossCause; }
    // What a socket error says about the layer at fault; `errorText` carries a refused upgrade's HTTP
    // status. Once upgraded, any loss is the backend ending the stream.
    // A close for a policy violation once upgraded is the backend refusing the session. Through a
    // proxy, a denied access is the proxy's refusal (Qt reports a 403 to the CONNECT so).
    static StreamingLossCause
    lossCauseOf(QAbstractSocket::SocketError error, const QString &errorText, bool wasConnected,
                QWebSocketProtocol::CloseCode closeCode = QWebSocketProtocol::CloseCodeNormal,
                bool throughProxy = false);
    ListenerId addStatusListener(std::function<void()> listener);
    void removeStatusListener(ListenerId id);

    bool hasConnectivityMonitor() const { return static_cast<bool>(m_monitor); }
    // An open connection is closed when the kinds say the computer lost its network. The monitor is
    // dropped when the kinds end, so the next one can be given.
    void setConnectivityMonitor(Stream<ConnectivityKind> kinds);

    // What each text frame of the socket goes to; a frame that cannot be delivered ends the connection.
    void receiveTextFrame(const QString &text);

    static QUrl streamingUrl(const QString &host, const std::optional<QString> &key);
    // The system's proxy for the stream at `streamUrl` (ws or wss), as for the backend's https calls;
    // none for this computer.
    static QNetworkProxy proxyFor(const QUrl &streamUrl);
    static QString pingMessage();

Q_SIGNALS:
    void listeningEnded();

private:
    void dispatchFrame(const QString &text);
    QCoro::Task<> closeBecause(StreamingLossCause cause);
    void failConnection(const QString &why, StreamingLossCause cause);
    void endListening(StreamingLossCause cause);
    void onFirstMessageTimeout();
    void onConnectivity(bool connected);
    void notifyStatusListeners();
    const QHash<QString, EndpointBase *> &endpointLookup();

    EndpointClient &m_client;
    std::vector<ModuleCallerBase *> m_modules;
    TimerSource &m_timers;
    QPointer<QWebSocket> m_socket;
    bool m_opening = false;
    bool m_firstMessage = false;
    // Past the HTTP upgrade: a loss from then on is the backend's doing, not the way to it.
    bool m_upgraded = false;
    bool m_throughProxy = false;
    bool m_disconnectOnLostConnectivity = false;
    StreamingLossCause m_lastLossCause = StreamingLossCause::none;
    // Set while this side closes the socket: whatever the socket reports then is not the backend's doing.
    std::optional<StreamingLossCause> m_closeCause;
    RepeatedFailureLog m_failures{lcStream};
    std::unique_ptr<AppTimer> m_connectionTimer;
    std::vector<std::pair<ListenerId, std::function<void()>>> m_listeners;
    ListenerId m_nextListenerId = 1;
    std::unique_ptr<ConnectivityMonitor> m_monitor;
    // A monitor whose kinds ended, until the event loop comes back from its last call.
    std::unique_ptr<ConnectivityMonitor> m_endedMonitor;
    std::optional<QHash<QString, EndpointBase *>> m_endpoints;
};

} // namespace corvane::backend
