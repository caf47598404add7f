/*
 * Keeps the backend client's streaming connection open once connect is called. It follows the
 * client's status through a listener and reports connected or connecting as they are. A loss while
 * keep-alive is on starts a countdown of kRetryPeriodSeconds ticks of kTick on a single-shot
 * timer, reporting waitingToRetry at each tick. The last tick runs the internet check and opens
 * the connection, then re-arms the timer if the connection is still not up. close ends keep-alive,
 * and dispose detaches the listener and the timer, after which no countdown starts.
 */
#include "streaming_connection_handler.h"

#include "core/async/detached_task.h"
#include "core/logging/log_categories.h"

#include <QPointer>

namespace corvane {

using backend::StreamingStatus;

StreamingConnectionHandler::StreamingConnectionHandler(backend::Client &client, TimerSource &timers,
                                                       InternetCheck internetCheck, Listener listener)
    : m_client(client), m_timers(timers), m_internetCheck(std::move(internetCheck)),
      m_listener(std::move(listener)),
      m_keepAlive(client.streamingConnectionStatus() != StreamingStatus::disconnected) {
    // The listener captures this; dispose, which the destructor also calls, removes it.
    m_statusListener = m_client.addStreamingConnectionStatusListener([this] { onConnectionStatusChanged(); });
}

StreamingConnectionHandler::~StreamingConnectionHandler() {
    dispose();
}

QCoro::Task<> StreamingConnectionHandler::connect() {
    m_keepAlive = true;
    // Only a disconnected connection is opened; one connecting, connected or waiting to retry is
    // left as it is.
    if (m_client.streamingConnectionStatus() == StreamingStatus::disconnected)
        co_await m_client.openStreamingConnection();
}

bool StreamingConnectionHandler::reconnectNow() {
    // A disposed handler (listener gone) or one no longer keeping alive never reconnects.
    if (!m_keepAlive || !m_statusListener)
        return false;
    const StreamingStatus status = m_client.streamingConnectionStatus();
    if (status == StreamingStatus::connected || status == StreamingStatus::connecting)
        return false;
    if (m_countdownTimer)
        m_countdownTimer->stop();
    // The last tick of the countdown: the network check, then the opening.
    m_countdown = 1;
    runDetached(onCountDown(), lcStream(), QStringLiteral("Reconnecting the streaming connection"));
    return true;
}

void StreamingConnectionHandler::close() {
    m_keepAlive = false;
    // The status listener still runs, so with keep-alive off the resulting disconnected is
    // reported without a countdown.
    runDetached(m_client.closeStreamingConnection(), lcStream(),
                QStringLiteral("Closing the streaming connection"));
}

void StreamingConnectionHandler::dispose() {
    // std::exchange clears the id first, so the destructor's dispose after an explicit one removes
    // nothing a second time.
    if (const auto id = std::exchange(m_statusListener, std::nullopt))
        m_client.removeStreamingConnectionStatusListener(*id);
    if (m_countdownTimer) {
        m_countdownTimer->stop();
        // It may be the timer whose signal is being delivered right now.
        m_countdownTimer.release()->deleteLater();
    }
}

void StreamingConnectionHandler::report(StreamingStatus status) {
    if (m_listener)
        m_listener(StreamingConnectionHandlerState{.status = status});
}

void StreamingConnectionHandler::onConnectionStatusChanged() {
    const StreamingStatus status = m_client.streamingConnectionStatus();
    switch (status) {
    case StreamingStatus::connected:
    case StreamingStatus::connecting:
        // Up or on its way: nothing left to count down.
        m_countdown = 0;
        if (m_countdownTimer)
            m_countdownTimer->stop();
        report(status);
        break;
    case StreamingStatus::disconnected:
    case StreamingStatus::waitingToRetry:
        // Worked case with keep-alive on: a loss sets 5, reports waitingToRetry and arms a 1 s
        // tick; the ticks at 4, 3, 2 and 1 report again, and the tick reaching 0 checks and opens.
        if (m_keepAlive) {
            m_countdown = kRetryPeriodSeconds;
            report(StreamingStatus::waitingToRetry);
            startCountdownTimer();
        } else {
            m_countdown = 0;
            report(StreamingStatus::disconnected);
        }
        break;
    }
}

void StreamingConnectionHandler::startCountdownTimer() {
    // After dispose m_statusListener is none, so this also serves as the disposed test.
    if (!m_statusListener)
        return; // disposed
    if (!m_countdownTimer) {
        m_countdownTimer = m_timers.createTimer();
        // Being single-shot, the timer fires only when re-armed, so a tick that finds the
        // connection up simply leaves it stopped.
        m_countdownTimer->setSingleShot(true);
        // The timer is the connection's context, so the slot goes away with the timer.
        QObject::connect(m_countdownTimer.get(), &AppTimer::timeout, m_countdownTimer.get(), [this] {
            runDetached(onCountDown(), lcStream(), QStringLiteral("Reconnecting the streaming connection"));
        });
    }
    // Stopping before starting restarts a full tick even if one was pending.
    m_countdownTimer->stop();
    m_countdownTimer->start(kTick);
}

QCoro::Task<> StreamingConnectionHandler::onCountDown() {
    // A tick still waiting on the check or the opening stops once the handler is gone.
    const QPointer<StreamingConnectionHandler> self(this);
    --m_countdown;
    if (m_countdown > 0) {
        report(StreamingStatus::waitingToRetry);
    } else {
        // The copy keeps the callable alive while the coroutine waits, even if the handler is
        // destroyed meanwhile.
        const InternetCheck check = m_internetCheck;
        // Without a configured check the computer counts as online.
        bool online = true;
        if (check)
            online = co_await check();
        if (!self)
            co_return;
        // When offline, the count stays at 0 and the timer is re-armed below; the next tick makes
        // it -1, still not above 0, so after the period the network is checked once every tick.
        if (online) {
            try {
                co_await m_client.openStreamingConnection();
            } catch (const std::exception &error) {
                // The next tick tries again.
                qCInfo(lcStream).noquote() << QStringLiteral("Opening the streaming connection failed: ") +
                                                  QString::fromUtf8(error.what());
            } catch (...) {
                qCInfo(lcStream) << "Opening the streaming connection failed";
            }
            if (!self)
                co_return;
        }
    }
    // Once the opening succeeded the countdown is over; left ticking, it would check the network and
    // try to open the open connection every second for as long as it stays up.
    const StreamingStatus status = m_client.streamingConnectionStatus();
    if (status == StreamingStatus::connected || status == StreamingStatus::connecting)
        co_return;
    startCountdownTimer();
}

} // namespace corvane
