#pragma once

#include "backend_client/authorization_client/auth_session.h"
#include "backend_client/devices_client/device_info.h"
#include "data/keycloak/keycloak_session.h"

#include <QCoroTask>

namespace corvane {

// The backend's side of a session: opened with the identity server's tokens, renewed with new ones,
// closed at logout.
class SessionApiProvider {
public:
    virtual ~SessionApiProvider() = default;

    virtual QCoro::Task<backend::authorization::AuthSession>
    startSession(backend::devices::DeviceInfo deviceInfo, KeycloakSession session) = 0;
    virtual QCoro::Task<backend::authorization::AuthSession> refreshSession(KeycloakSession session) = 0;
    virtual QCoro::Task<> endSession() = 0;
};

} // namespace corvane
