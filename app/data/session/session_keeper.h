#pragma once

#include "core/async/single_flight.h"
#include "core/async/subscription.h"
#include "core/async/timer_source.h"
#include "core/logging/repeated_failure_log.h"
#include "domain/session/session_renewer.h"
#include "domain/session/session_repository.h"

#include <QObject>
#include <chrono>
#include <functional>
#include <memory>

namespace corvane {

class ServerPodWebSocketProvider;

// Keeps the session of a client that stays signed in for weeks. The start-up check renews only once;
// from then on this renews the session when it becomes due, and when the backend refuses it.
//
// Every client does the same at the same second, so no server's answer may make this ask faster:
// - a renewal that fails is tried again 5 s later, then twice as long after each next failure, at most
//   5 minutes; only the session's own refusal ends it (the owner is told);
// - the first refusal of a pair renews at once; when the renewed pair is refused too, the next renewal
//   waits 5 s, then twice as long each time, at most 5 minutes, until a streaming connection holds;
// - each renewal allows one immediate reconnection of the stream; every other attempt waits the
//   stream's own countdown;
// - a pair that comes due as soon as it arrives is renewed after the same growing wait.
// Due times come from the repository and are checked at least every kLongestWait: a computer that
// slept is noticed within that.
class SessionKeeper final : public QObject, public SessionRenewer {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kLongestWait{30'000};
    static constexpr std::chrono::milliseconds kFirstRetry{5'000};
    static constexpr std::chrono::milliseconds kLongestRetry{300'000};

    // `sockets` may be null (no streaming connection to follow and reconnect).
    SessionKeeper(std::shared_ptr<SessionRepository> sessions,
                  std::shared_ptr<ServerPodWebSocketProvider> sockets, TimerSource &timers,
                  QObject *parent = nullptr);
    ~SessionKeeper() override;

    // Called once when the session has ended for good; it is not renewed any more after that.
    void setOnEnded(std::function<void()> onEnded) { m_onEnded = std::move(onEnded); }
    // Starts keeping the session: renews now if it is due, else waits until it is.
    void start();
    // Stops every wait; nothing is renewed or reported any more.
    void stop();

    quint64 sessionGeneration() const override { return m_generation; }
    QCoro::Task<bool> renewRefusedSession(quint64 refusedGeneration) override;

    // A renewal failed and is being tried again.
    bool isRetrying() const { return m_retryDelay.count() > 0; }
    // Retrying, or a renewal under way: the stream waits for it. A renewed pair refused too is the
    // server's refusal to report, not a renewal to wait for.
    bool isRenewing() const { return isRetrying() || m_renewal.isRunning(); }
    // Where the renewal being retried stumbles; none unless retrying.
    SessionRenewalFault renewalFault() const;
    bool hasEnded() const { return m_ended; }

private:
    // What the timer is set for.
    enum class Next { nothing, check, retry, refused };

    void check();
    void waitFor(std::chrono::milliseconds wait, Next next);
    void onTimer();
    void scheduleAfterRenewal();
    QCoro::Task<SessionRenewal> renew(bool forRefusal);
    QCoro::Task<> renewInBackground(bool forRefusal);
    QCoro::Task<SessionRenewal> runRenewal(bool forRefusal);
    QCoro::Task<bool> onRefusal();
    void onStreamingStatus(int status);
    QCoro::Task<> renewForStream(quint64 refusedGeneration);
    // The one immediate reconnection a renewal allows, when the stream is waiting for its countdown.
    void reconnectOnce();

    std::shared_ptr<SessionRepository> m_sessions;
    std::shared_ptr<ServerPodWebSocketProvider> m_sockets;
    TimerSource &m_timers;
    std::unique_ptr<AppTimer> m_timer;
    Next m_next = Next::nothing;
    std::function<void()> m_onEnded;
    SingleFlight<SessionRenewal> m_renewal;
    Subscription m_streamingStatus;
    int m_lastStreamingStatus = -1;
    // Zero unless the last renewal failed; then the wait before the next try.
    std::chrono::milliseconds m_retryDelay{0};
    // Zero until a pair renewed for a refusal; then the wait before renewing for the next refusal.
    std::chrono::milliseconds m_refusalWait{0};
    // Zero until a renewed pair came due at once; then the wait before renewing it.
    std::chrono::milliseconds m_dueWait{0};
    quint64 m_generation = 0;
    // The generation stored when the stream's current attempt began.
    quint64 m_streamGeneration = 0;
    bool m_reconnectOwed = false;
    bool m_dueAtOnceSaid = false;
    RepeatedFailureLog m_streamRefusals;
    bool m_started = false;
    bool m_stopped = false;
    bool m_ended = false;
};

} // namespace corvane
