/*
 * Exposes the current network connectivity kind as a stream, starting at none, and follows the
 * service's value and its later change notifications.
 */
#include "internet_connection_manager.h"

#include "core/logging/log_categories.h"

#include <QMetaObject>

namespace corvane {

InternetConnectionManager::InternetConnectionManager(std::shared_ptr<ConnectivityService> service,
                                                     QObject *parent)
    : QObject(parent), m_service(std::move(service)) {
    if (!m_service) {
        qCWarning(lcPlatform) << "No connectivity service: the network is taken as absent";
        return;
    }
    // The platform's answer comes as an event, like its change notifications after it.
    QMetaObject::invokeMethod(this, &InternetConnectionManager::takeFirstAnswer, Qt::QueuedConnection);
}

// Called through a queued invocation, so it runs only after the constructor has returned and the
// event loop is turning. The current answer is added before the change signal is connected.
void InternetConnectionManager::takeFirstAnswer() {
    m_kind.add(m_service->current());
    connect(m_service.get(), &ConnectivityService::changed, this,
            [this](ConnectivityKind kind) { m_kind.add(kind); });
}

} // namespace corvane
