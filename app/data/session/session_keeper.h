#pragma once

#include "core/async/single_flight.h"
#include "core/async/subscription.h"
#include "core/async/timer_source.h"
#include "domain/session/session_renewer.h"
#include "domain/session/session_repository.h"

#include <QObject>
#include <chrono>
#include <functional>
#include <memory>

namespace corvane {

class ServerPodWebSocketProvider;

// Keeps the session of a client that stays signed in for weeks. The start-up check renews only once;
// from then on this renews the session when it becomes due, and at once when the backend refuses it.
// A renewal that cannot succeed ends the session (the owner is told); one that may succeed later is
// tried again, 5 s after the first failure and twice as long after each next, at most 5 minutes.
//
// Due times come from the tokens' own claims and the wall clock, and are checked at least every
// kLongestWait: a computer that slept, or a clock that jumped, is noticed within that.
class SessionKeeper final : public QObject, public SessionRenewer {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kLongestWait{30'000};
    static constexpr std::chrono::milliseconds kFirstRetry{5'000};
    static constexpr std::chrono::milliseconds kLongestRetry{300'000};
    // A refusal this soon after a renewal came from a request made with the old pair: the stream is
    // reconnected with the new one instead of renewing again.
    static constexpr std::chrono::milliseconds kFreshRenewal{10'000};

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

    QCoro::Task<bool> renewRefusedSession() override;

    // A renewal failed and is being tried again.
    bool isRetrying() const { return m_retryDelay.count() > 0; }
    // Retrying, or a renewal under way after a refusal: the stream waits for it.
    bool isRenewing() const { return isRetrying() || m_renewal.isRunning(); }
    bool hasEnded() const { return m_ended; }

private:
    void check();
    void waitFor(std::chrono::milliseconds wait);
    void onTimer();
    QCoro::Task<SessionRenewal> renew();
    QCoro::Task<> renewInBackground();
    QCoro::Task<SessionRenewal> runRenewal();
    void onStreamingStatus(int status);
    QCoro::Task<> renewForStream();

    std::shared_ptr<SessionRepository> m_sessions;
    std::shared_ptr<ServerPodWebSocketProvider> m_sockets;
    TimerSource &m_timers;
    std::unique_ptr<AppTimer> m_timer;
    std::function<void()> m_onEnded;
    SingleFlight<SessionRenewal> m_renewal;
    Subscription m_streamingStatus;
    int m_lastStreamingStatus = -1;
    // Zero unless the last renewal failed; then the wait before the next try.
    std::chrono::milliseconds m_retryDelay{0};
    // Runs for kFreshRenewal after each renewal.
    std::unique_ptr<AppTimer> m_freshRenewal;
    bool m_started = false;
    bool m_stopped = false;
    bool m_ended = false;
};

} // namespace corvane
