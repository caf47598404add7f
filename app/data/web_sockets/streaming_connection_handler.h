#pragma once

#include "backend_client/corvane_be_client/client.h"
#include "data/web_sockets/streaming_connection_handler_state.h"

#include <QCoroTask>
#include <QObject>
#include <chrono>
#include <functional>
#include <memory>

namespace corvane {

// Keeps the client's streaming connection open: after every loss it counts the retry period down,
// one report a second, then reconnects whenever the internet check says the computer is online.
class StreamingConnectionHandler : public QObject {
    Q_OBJECT

public:
    using Listener = std::function<void(const StreamingConnectionHandlerState &)>;
    using InternetCheck = std::function<QCoro::Task<bool>()>;
    static constexpr int kRetryPeriodSeconds = 5;
    static constexpr std::chrono::milliseconds kTick{1000};

    StreamingConnectionHandler(backend::Client &client, TimerSource &timers, InternetCheck internetCheck,
                               Listener listener);
    ~StreamingConnectionHandler() override;
    StreamingConnectionHandler(const StreamingConnectionHandler &) = delete;
    StreamingConnectionHandler &operator=(const StreamingConnectionHandler &) = delete;

    // Keeps the connection alive from now on and opens it unless one is open.
    QCoro::Task<> connect();
    // Skips what is left of the countdown and tries at once (the session was just renewed, say). An
    // open connection, or one being opened, is left as it is. True when an attempt was started.
    bool reconnectNow();
    // Stops keeping it alive and starts closing it.
    void close();
    // Stops following the client and stops the countdown.
    void dispose();

    int countdown() const { return m_countdown; }
    bool keepAlive() const { return m_keepAlive; }

private:
    void onConnectionStatusChanged();
    QCoro::Task<> onCountDown();
    void startCountdownTimer();
    void report(backend::StreamingStatus status);

    backend::Client &m_client;
    TimerSource &m_timers;
    InternetCheck m_internetCheck;
    Listener m_listener;
    bool m_keepAlive = false;
    int m_countdown = 0;
    std::unique_ptr<AppTimer> m_countdownTimer;
    std::optional<backend::StreamingConnection::ListenerId> m_statusListener;
};

} // namespace corvane
