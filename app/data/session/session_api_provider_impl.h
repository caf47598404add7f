/*
 * Declares the session calls' implementation over the backend facade, which it holds shared and
 * forwards every call to.
 */
#pragma once

#include "data/server_pod/server_pod_provider.h"
#include "data/session/session_api_provider.h"

#include <memory>

namespace corvane {

class SessionApiProviderImpl final : public SessionApiProvider {
public:
    explicit SessionApiProviderImpl(std::shared_ptr<ServerPodProvider> serverPod)
        : m_serverPod(std::move(serverPod)) {}

    QCoro::Task<backend::authorization::AuthSession> startSession(backend::devices::DeviceInfo deviceInfo,
                                                                  KeycloakSession session) override;
    QCoro::Task<backend::authorization::AuthSession> refreshSession(KeycloakSession session) override;
    QCoro::Task<> endSession() override;

private:
    // Must not be null: each of the three calls dereferences it without a check.
    std::shared_ptr<ServerPodProvider> m_serverPod;
};

} // namespace corvane
