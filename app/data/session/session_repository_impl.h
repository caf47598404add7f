#pragma once

#include "core/async/single_flight.h"
#include "core/async/timer_source.h"
#include "core/logging/repeated_failure_log.h"
#include "data/keycloak/keycloak_api_provider.h"
#include "data/session/session_api_provider.h"
#include "data/session/session_life_time_helper.h"
#include "data/shared_preferences/shared_preferences_provider.h"
#include "domain/session/session_repository.h"

#include <functional>
#include <memory>

namespace corvane {

class SessionRepositoryImpl final : public SessionRepository {
public:
    // A number from 0 up to 1, drawn anew for each pair.
    using Random = std::function<double()>;
    // The random part of a renewal's wait, at most this share of it: clients that started together
    // drift apart instead of renewing in the same second for ever.
    static constexpr double kSpread = 0.05;
    // A pair issued further than this from the local clock tells of a clock set wrong; said once.
    static constexpr std::chrono::seconds kNotableClockOffset{60};

    SessionRepositoryImpl(std::shared_ptr<SessionApiProvider> sessionApi,
                          std::shared_ptr<KeycloakApiProvider> keycloak,
                          std::shared_ptr<SharedPreferencesProvider> preferences,
                          SessionLifeTimeHelper lifeTime = SessionLifeTimeHelper(),
                          TimerSource *timers = nullptr, Random random = defaultRandom());
    static Random defaultRandom();

    QCoro::Task<> startSession(DeviceInfo deviceInfo, QString googleAccessToken) override;
    // False without a stored session, or when it is due for renewal but its refresh token has
    // expired. A renewal that fails leaves the old tokens stored and still answers true. An unreadable
    // stored session or token raises.
    QCoro::Task<bool> isSessionValid() override;
    // Ended when nothing readable is stored or a party refused the session (isSessionRefusal); failed
    // for any other failure, with the old pair left stored. A refresh token that looks expired to the
    // local clock is tried all the same: the clock may be wrong, the identity server decides.
    QCoro::Task<SessionRenewal> renewSession() override;
    SessionRenewalFault lastRenewalFault() const override { return m_lastFault; }
    std::optional<std::chrono::milliseconds> timeUntilRenewal() const override;
    // The backend logout is given up after this long: nothing waits for it, but a logout that never
    // ends would hold its access token in memory for good.
    static constexpr std::chrono::seconds kLogoutTimeLimit{10};
    QCoro::Task<> endSession() override;

private:
    // Renews the tokens at the identity server, then at the backend, and stores the backend's new pair.
    // False when the stored session changed meanwhile (a logout, another sign-in): the new pair is
    // dropped rather than put over what is stored now.
    QCoro::Task<bool> refreshSession(backend::authorization::AuthSession session);
    QCoro::Task<SessionRenewal> runRenewal();
    // Notes a pair this run stored: renewals are timed from its arrival, not from the local clock's
    // view of its claims.
    void noteReceived(const backend::authorization::AuthSession &session);

    // A pair received during this run.
    struct ReceivedPair {
        QString access;
        std::chrono::microseconds receivedAt;
        double spread;
    };

    std::shared_ptr<SessionApiProvider> m_sessionApi;
    std::shared_ptr<KeycloakApiProvider> m_keycloak;
    std::shared_ptr<SharedPreferencesProvider> m_preferences;
    SessionLifeTimeHelper m_lifeTime;
    // Limits the backend logout; without one it may take as long as the backend does.
    TimerSource *m_timers;
    SingleFlight<SessionRenewal> m_renewal;
    Random m_random;
    std::optional<ReceivedPair> m_received;
    // The random part for a pair stored before this run.
    double m_storedSpread;
    // The server the renewal under way is waiting for; where it stumbled once it failed.
    SessionRenewalFault m_failingServer = SessionRenewalFault::none;
    SessionRenewalFault m_lastFault = SessionRenewalFault::none;
    RepeatedFailureLog m_failures;
    bool m_clockOffsetSaid = false;
};

} // namespace corvane
