/*
 * Declares the UserProvider that reads the profile through the ServerPodProvider it is given.
 */
#pragma once

#include "data/server_pod/server_pod_provider.h"
#include "data/user/user_provider.h"

#include <memory>

namespace corvane {

class UserProviderImpl final : public UserProvider {
public:
    explicit UserProviderImpl(std::shared_ptr<ServerPodProvider> serverPod)
        : m_serverPod(std::move(serverPod)) {}

    QCoro::Task<User> fetchUser() override;

private:
    // Shared with the locator, which hands the same provider to other users.
    std::shared_ptr<ServerPodProvider> m_serverPod;
};

} // namespace corvane
