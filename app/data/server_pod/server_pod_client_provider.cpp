/*
 * Normalizes the backend's base URL and builds the single backend Client from it, passing the key
 * manager and timer source through.
 */
#include "server_pod_client_provider.h"

#include <QUrl>

namespace corvane {

QString ServerPodClientProvider::fixServerPodHostUrl(const QString &url) {
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || url.trimmed().isEmpty())
        throw CorvaneError(QStringLiteral("Exception"));
    QString text = parsed.toString();
    if (!text.endsWith(QLatin1Char('/')))
        text += QLatin1Char('/');
    return text;
}

ServerPodClientProvider::ServerPodClientProvider(
    const QString &backendHostUrl, std::shared_ptr<backend::AuthenticationKeyManager> keyManager,
    TimerSource &timers)
    : m_client(std::make_unique<backend::Client>(fixServerPodHostUrl(backendHostUrl), std::move(keyManager),
                                                 timers)) {}

} // namespace corvane
