#include "session_keeper.h"

#include "core/async/detached_task.h"
#include "core/logging/log_categories.h"
#include "data/web_sockets/server_pod_web_socket_provider.h"

#include <QPointer>
#include <algorithm>

namespace corvane {

using backend::StreamingLossCause;
using backend::StreamingStatus;

SessionKeeper::SessionKeeper(std::shared_ptr<SessionRepository> sessions,
                             std::shared_ptr<ServerPodWebSocketProvider> sockets, TimerSource &timers,
                             QObject *parent)
    : QObject(parent), m_sessions(std::move(sessions)), m_sockets(std::move(sockets)), m_timers(timers),
      m_timer(timers.createTimer()), m_freshRenewal(timers.createTimer()) {
    m_timer->setSingleShot(true);
    connect(m_timer.get(), &AppTimer::timeout, this, &SessionKeeper::onTimer);
    m_freshRenewal->setSingleShot(true);
}

SessionKeeper::~SessionKeeper() {
    stop();
}

void SessionKeeper::start() {
    if (m_started || m_stopped)
        return;
    m_started = true;
    if (m_sockets) {
        // Only the status is followed: reading it opens nothing.
        m_streamingStatus = m_sockets->onConnectionStatusChanged().listen(
            [this](const StreamingStatus &status) { onStreamingStatus(int(status)); });
    }
    check();
}

void SessionKeeper::stop() {
    m_stopped = true;
    m_timer->stop();
    m_freshRenewal->stop();
    m_streamingStatus.cancel();
}

void SessionKeeper::check() {
    if (m_stopped || m_ended || m_renewal.isRunning())
        return;
    const std::optional<std::chrono::milliseconds> due = m_sessions->timeUntilRenewal();
    if (!due) {
        // Nothing readable is stored: a logout is clearing the store, or the store was damaged. The
        // backend's refusal, if it comes, ends the session.
        waitFor(kLongestWait);
        return;
    }
    if (due->count() > 0) {
        waitFor(std::min(*due, kLongestWait));
        return;
    }
    runDetached(renewInBackground(), lcAuth(), QStringLiteral("Renewing the session"));
}

QCoro::Task<> SessionKeeper::renewInBackground() {
    co_await renew();
}

void SessionKeeper::waitFor(std::chrono::milliseconds wait) {
    m_timer->stop();
    m_timer->start(wait);
}

void SessionKeeper::onTimer() {
    if (isRetrying()) {
        runDetached(renewInBackground(), lcAuth(), QStringLiteral("Renewing the session"));
        return;
    }
    check();
}

QCoro::Task<SessionRenewal> SessionKeeper::renew() {
    return m_renewal.run([this] { return runRenewal(); });
}

QCoro::Task<SessionRenewal> SessionKeeper::runRenewal() {
    const QPointer<SessionKeeper> self(this);
    m_timer->stop();
    const std::shared_ptr<SessionRepository> sessions = m_sessions;
    const SessionRenewal outcome = co_await sessions->renewSession();
    if (!self || m_stopped || m_ended)
        co_return outcome;
    switch (outcome) {
    case SessionRenewal::renewed:
        m_retryDelay = std::chrono::milliseconds(0);
        m_freshRenewal->start(kFreshRenewal);
        // A stream that lost the old pair's session comes back at once with the new one.
        if (m_sockets)
            m_sockets->reconnectNow();
        // A pair that is due at once (a server issuing very short tokens) still waits a little, so a
        // bad server cannot drive renewals back to back.
        waitFor(std::clamp(m_sessions->timeUntilRenewal().value_or(kLongestWait), kFirstRetry, kLongestWait));
        break;
    case SessionRenewal::ended:
        m_ended = true;
        m_retryDelay = std::chrono::milliseconds(0);
        stop();
        qCInfo(lcAuth, "The session has ended");
        // A copy: ending the session pops the scope this keeper lives in.
        if (const std::function<void()> onEnded = m_onEnded)
            onEnded();
        co_return outcome;
    case SessionRenewal::failed:
        m_retryDelay = m_retryDelay.count() == 0 ? kFirstRetry : std::min(m_retryDelay * 2, kLongestRetry);
        qCInfo(lcAuth, "Renewing the session again in %lld s", qlonglong(m_retryDelay.count() / 1000));
        waitFor(m_retryDelay);
        break;
    }
    co_return outcome;
}

QCoro::Task<bool> SessionKeeper::renewRefusedSession() {
    if (m_stopped || m_ended)
        co_return false;
    if (m_freshRenewal->isActive())
        co_return true; // the refused request carried the pair just replaced
    if (isRetrying() && !m_renewal.isRunning())
        co_return false; // the next try is already set; asking again at every refusal would flood it
    co_return co_await renew() == SessionRenewal::renewed;
}

void SessionKeeper::onStreamingStatus(int status) {
    const int previous = std::exchange(m_lastStreamingStatus, status);
    // The countdown reports every second: only the loss itself counts.
    if (status != int(StreamingStatus::waitingToRetry) || previous == status || !m_sockets)
        return;
    if (m_sockets->lastLossCause() != StreamingLossCause::authenticationRefused)
        return;
    qCInfo(lcAuth, "The backend refused the session on the streaming connection");
    runDetached(renewForStream(), lcAuth(), QStringLiteral("Renewing the refused session"));
}

QCoro::Task<> SessionKeeper::renewForStream() {
    const QPointer<SessionKeeper> self(this);
    const bool renewed = co_await renewRefusedSession();
    if (self && renewed && m_sockets)
        m_sockets->reconnectNow();
}

} // namespace corvane
