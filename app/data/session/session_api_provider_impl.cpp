/*
 * Maps the identity server's token pair onto the backend's session calls. Starting a session sends
 * both tokens and the device's description to login, renewing sends them to refreshToken, and
 * ending calls logout. Each goes through the facade, so failures arrive as AppException.
 */
#include "session_api_provider_impl.h"

namespace corvane {

using backend::authorization::AuthSession;
using backend::authorization::LoginInput;
using backend::authorization::RefreshTokenInput;

// The device info is moved in; both tokens are read from the session passed by value.
QCoro::Task<AuthSession> SessionApiProviderImpl::startSession(backend::devices::DeviceInfo deviceInfo,
                                                              KeycloakSession session) {
    return m_serverPod->login(LoginInput({.access = session.accessToken(),
                                          .refresh = session.refreshToken(),
                                          .deviceInfo = std::move(deviceInfo)}));
}

QCoro::Task<AuthSession> SessionApiProviderImpl::refreshSession(KeycloakSession session) {
    return m_serverPod->refreshToken(
        RefreshTokenInput({.access = session.accessToken(), .refresh = session.refreshToken()}));
}

QCoro::Task<> SessionApiProviderImpl::endSession() {
    return m_serverPod->logout();
}

} // namespace corvane
