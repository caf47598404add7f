#pragma once

#include "backend_client/corvane_be_client/client.h"

#include <memory>

namespace corvane {

class TimerSource;

// Builds and owns the backend's Client for the configured base URL.
class ServerPodClientProvider {
public:
    // Raises CorvaneError when the URL cannot be parsed; no client exists then.
    ServerPodClientProvider(const QString &backendHostUrl,
                            std::shared_ptr<backend::AuthenticationKeyManager> keyManager,
                            TimerSource &timers);

    backend::Client &client() const { return *m_client; }

    // The URL's text form, with "/" appended unless it already ends with one.
    static QString fixServerPodHostUrl(const QString &url);

private:
    std::unique_ptr<backend::Client> m_client;
};

} // namespace corvane
