#pragma once

#include "core/async/single_flight.h"
#include "core/async/timer_source.h"
#include "data/keycloak/keycloak_api_provider.h"
#include "data/session/session_api_provider.h"
#include "data/session/session_life_time_helper.h"
#include "data/shared_preferences/shared_preferences_provider.h"
#include "domain/session/session_repository.h"

#include <memory>

namespace corvane {

class SessionRepositoryImpl final : public SessionRepository {
public:
    SessionRepositoryImpl(std::shared_ptr<SessionApiProvider> sessionApi,
                          std::shared_ptr<KeycloakApiProvider> keycloak,
                          std::shared_ptr<SharedPreferencesProvider> preferences,
                          SessionLifeTimeHelper lifeTime = SessionLifeTimeHelper(),
                          TimerSource *timers = nullptr);

    QCoro::Task<> startSession(DeviceInfo deviceInfo, QString googleAccessToken) override;
    // False without a stored session, or when it is due for renewal but its refresh token has
    // expired. A renewal that fails leaves the old tokens stored and still answers true. An unreadable
    // stored session or token raises.
    QCoro::Task<bool> isSessionValid() override;
    // Ended when nothing is stored, the refresh token has expired or a party refused the session
    // (isSessionRefusal); failed for any other failure, with the old pair left stored.
    QCoro::Task<SessionRenewal> renewSession() override;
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

    std::shared_ptr<SessionApiProvider> m_sessionApi;
    std::shared_ptr<KeycloakApiProvider> m_keycloak;
    std::shared_ptr<SharedPreferencesProvider> m_preferences;
    SessionLifeTimeHelper m_lifeTime;
    // Limits the backend logout; without one it may take as long as the backend does.
    TimerSource *m_timers;
    SingleFlight<SessionRenewal> m_renewal;
};

} // namespace corvane
