#include "session_keeper.h"

#include "core/async/detached_task.h"
#include "core/logging/log_categories.h"
#include "data/web_sockets/server_pod_web_socket_provider.h"

#include <QPointer>
#include <algorithm>

namespace corvane {

using backend::StreamingLossCause;
using backend::StreamingStatus;
using std::chrono::milliseconds;

namespace {

milliseconds grown(milliseconds wait) {
    return wait.count() == 0 ? SessionKeeper::kFirstRetry : std::min(wait * 2, SessionKeeper::kLongestRetry);
}

qlonglong wholeSeconds(milliseconds wait) {
    return qlonglong(std::chrono::ceil<std::chrono::seconds>(wait).count());
}

} // namespace

SessionKeeper::SessionKeeper(std::shared_ptr<SessionRepository> sessions,
                             std::shared_ptr<ServerPodWebSocketProvider> sockets, TimerSource &timers,
                             QObject *parent)
    : QObject(parent), m_sessions(std::move(sessions)), m_sockets(std::move(sockets)), m_timers(timers),
      m_timer(timers.createTimer()), m_streamRefusals(lcAuth) {
    m_timer->setSingleShot(true);
    connect(m_timer.get(), &AppTimer::timeout, this, &SessionKeeper::onTimer);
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
    m_next = Next::nothing;
    m_streamingStatus.cancel();
}

SessionRenewalFault SessionKeeper::renewalFault() const {
    return isRetrying() ? m_sessions->lastRenewalFault() : SessionRenewalFault::none;
}

void SessionKeeper::check() {
    if (m_stopped || m_ended || m_renewal.isRunning())
        return;
    const std::optional<milliseconds> due = m_sessions->timeUntilRenewal();
    if (!due) {
        // Nothing readable is stored: a logout is clearing the store, or the store was damaged. The
        // backend's refusal, if it comes, ends the session.
        waitFor(kLongestWait, Next::check);
        return;
    }
    if (due->count() > 0) {
        waitFor(std::min(*due, kLongestWait), Next::check);
        return;
    }
    runDetached(renewInBackground(false), lcAuth(), QStringLiteral("Renewing the session"));
}

QCoro::Task<> SessionKeeper::renewInBackground(bool forRefusal) {
    co_await renew(forRefusal);
}

void SessionKeeper::waitFor(milliseconds wait, Next next) {
    m_timer->stop();
    m_next = next;
    m_timer->start(wait);
}

void SessionKeeper::onTimer() {
    const Next next = std::exchange(m_next, Next::nothing);
    switch (next) {
    case Next::nothing:
        break;
    case Next::check:
        check();
        break;
    case Next::retry:
        runDetached(renewInBackground(false), lcAuth(), QStringLiteral("Renewing the session"));
        break;
    case Next::refused:
        runDetached(renewInBackground(true), lcAuth(), QStringLiteral("Renewing the refused session"));
        break;
    }
}

QCoro::Task<SessionRenewal> SessionKeeper::renew(bool forRefusal) {
    return m_renewal.run([this, forRefusal] { return runRenewal(forRefusal); });
}

QCoro::Task<SessionRenewal> SessionKeeper::runRenewal(bool forRefusal) {
    const QPointer<SessionKeeper> self(this);
    m_timer->stop();
    m_next = Next::nothing;
    const std::shared_ptr<SessionRepository> sessions = m_sessions;
    const SessionRenewal outcome = co_await sessions->renewSession();
    if (!self || m_stopped || m_ended)
        co_return outcome;
    switch (outcome) {
    case SessionRenewal::renewed:
        m_retryDelay = milliseconds(0);
        ++m_generation;
        if (forRefusal)
            m_refusalWait = grown(m_refusalWait);
        // A stream that lost the old pair's session comes back at once with the new one.
        m_reconnectOwed = true;
        reconnectOnce();
        scheduleAfterRenewal();
        break;
    case SessionRenewal::ended:
        m_ended = true;
        m_retryDelay = milliseconds(0);
        stop();
        qCInfo(lcAuth, "The session has ended");
        // A copy: ending the session pops the scope this keeper lives in.
        if (const std::function<void()> onEnded = m_onEnded)
            onEnded();
        co_return outcome;
    case SessionRenewal::failed:
        m_retryDelay = grown(m_retryDelay);
        qCDebug(lcAuth, "Renewing the session again in %lld s", wholeSeconds(m_retryDelay));
        waitFor(m_retryDelay, Next::retry);
        break;
    }
    co_return outcome;
}

void SessionKeeper::scheduleAfterRenewal() {
    // Not check(): the renewal that calls this is still under way.
    const std::optional<milliseconds> due = m_sessions->timeUntilRenewal();
    if (!due || *due >= kFirstRetry) {
        m_dueWait = milliseconds(0);
        waitFor(std::min(due.value_or(kLongestWait), kLongestWait), Next::check);
        return;
    }
    // A pair that is due as soon as it arrives (a server issuing very short tokens): renewing at once
    // would renew back to back for as long as the server does so.
    m_dueWait = grown(m_dueWait);
    if (!std::exchange(m_dueAtOnceSaid, true))
        qCInfo(lcAuth,
               "The renewed session is due again at once: renewing it after %lld s, then after longer and "
               "longer waits",
               wholeSeconds(m_dueWait));
    waitFor(m_dueWait, Next::check);
}

QCoro::Task<bool> SessionKeeper::renewRefusedSession(quint64 refusedGeneration) {
    if (m_stopped || m_ended)
        co_return false;
    if (refusedGeneration < m_generation)
        co_return true; // the refused request carried a pair replaced since
    const bool renewed = co_await onRefusal();
    co_return renewed;
}

QCoro::Task<bool> SessionKeeper::onRefusal() {
    if (!m_renewal.isRunning()) {
        if (isRetrying() || m_next == Next::refused)
            co_return false; // the next try is already set; asking again at every refusal would flood it
        if (m_refusalWait.count() > 0) {
            qCInfo(lcAuth, "The renewed session was refused too: renewing it again in %lld s",
                   wholeSeconds(m_refusalWait));
            waitFor(m_refusalWait, Next::refused);
            co_return false;
        }
    }
    const SessionRenewal outcome = co_await renew(true);
    co_return outcome == SessionRenewal::renewed;
}

void SessionKeeper::onStreamingStatus(int status) {
    const int previous = std::exchange(m_lastStreamingStatus, status);
    if (!m_sockets || previous == status)
        return;
    switch (StreamingStatus(status)) {
    case StreamingStatus::connecting:
        m_streamGeneration = m_generation;
        return;
    case StreamingStatus::connected:
        // The pair holds: the next refusal renews at once again.
        m_refusalWait = milliseconds(0);
        m_reconnectOwed = false;
        m_streamRefusals.passed();
        return;
    case StreamingStatus::disconnected:
        return;
    case StreamingStatus::waitingToRetry:
        break;
    }
    // The countdown reports every second: only the loss itself counts, and only the session's refusal.
    if (m_sockets->lastLossCause() != StreamingLossCause::authenticationRefused)
        return;
    m_streamRefusals.failed(QStringLiteral("The backend refused the session on the streaming connection"));
    runDetached(renewForStream(m_streamGeneration), lcAuth(), QStringLiteral("Renewing the refused session"));
}

QCoro::Task<> SessionKeeper::renewForStream(quint64 refusedGeneration) {
    if (refusedGeneration < m_generation) {
        // The attempt went out with a pair replaced since: the new one is tried, once, without
        // waiting for the countdown.
        reconnectOnce();
        co_return;
    }
    // A renewal reconnects the stream itself.
    co_await renewRefusedSession(refusedGeneration);
}

void SessionKeeper::reconnectOnce() {
    if (m_reconnectOwed && m_sockets && m_sockets->reconnectNow())
        m_reconnectOwed = false;
}

} // namespace corvane
