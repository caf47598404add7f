#pragma once

#include "backend_client/transport/endpoint_client.h"
#include "data/shared_preferences/shared_preferences_provider.h"

#include <memory>

namespace corvane {

// The backend access token of the stored session, asked anew before every call; never cached.
class ServerPodKeyManager final : public backend::AuthenticationKeyManager {
public:
    explicit ServerPodKeyManager(std::shared_ptr<SharedPreferencesProvider> preferences)
        : m_preferences(std::move(preferences)) {}

    QCoro::Task<std::optional<QString>> get() override;

private:
    std::shared_ptr<SharedPreferencesProvider> m_preferences;
};

} // namespace corvane
