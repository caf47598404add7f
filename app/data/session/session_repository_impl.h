#pragma once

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
                          SessionLifeTimeHelper lifeTime = SessionLifeTimeHelper());

    QCoro::Task<> startSession(DeviceInfo deviceInfo, QString googleAccessToken) override;
    // False without a stored session, or when it is due for renewal but its refresh token has
    // expired. A renewal that fails leaves the old tokens stored and still answers true. An unreadable
    // stored session or token raises.
    QCoro::Task<bool> isSessionValid() override;
    QCoro::Task<> endSession() override;

private:
    // Renews the tokens at the identity server, then at the backend, and stores the backend's new pair.
    QCoro::Task<> refreshSession(backend::authorization::AuthSession session);

    std::shared_ptr<SessionApiProvider> m_sessionApi;
    std::shared_ptr<KeycloakApiProvider> m_keycloak;
    std::shared_ptr<SharedPreferencesProvider> m_preferences;
    SessionLifeTimeHelper m_lifeTime;
};

} // namespace corvane
