#pragma once

#include "core/config/app_config.h"
#include "core/network/api_provider_core.h"
#include "data/keycloak/keycloak_session.h"

#include <QCoroTask>
#include <optional>

namespace corvane {

// The identity server: token exchange at sign-in and token refresh at start-up. Failures arrive as
// AppExceptions (mapped by the REST core).
class KeycloakApiProvider : public ApiProviderCore {
public:
    // Bound to the identity server's base URL; realm and client credentials come from the settings.
    explicit KeycloakApiProvider(AppConfig config, QObject *parent = nullptr);

    // Exchanges the Google access token for the identity server's tokens.
    virtual QCoro::Task<KeycloakSession> startSession(QString googleAccessToken);
    virtual QCoro::Task<KeycloakSession> refreshSession(QString refreshToken);
    // Forgets the tokens held since the last exchange or refresh; sends nothing.
    virtual QCoro::Task<> endSession();

    // The tokens of the last successful exchange or refresh, until the session ends.
    const std::optional<KeycloakSession> &session() const { return m_session; }

private:
    AppConfig m_config;
    std::optional<KeycloakSession> m_session;
};

} // namespace corvane
