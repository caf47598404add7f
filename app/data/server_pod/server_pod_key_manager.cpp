/*
 * Reads the stored session on every call and yields its access token, or an empty optional when
 * none is stored.
 */
#include "server_pod_key_manager.h"

namespace corvane {

QCoro::Task<std::optional<QString>> ServerPodKeyManager::get() {
    const auto session = m_preferences->getSession();
    co_return session ? std::optional<QString>(session->access()) : std::nullopt;
}

} // namespace corvane
