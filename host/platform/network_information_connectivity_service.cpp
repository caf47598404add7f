/*
 * Maps the platform's QNetworkInformation reports to a ConnectivityKind and tells listeners when
 * that kind changes. The first current() call runs watch(), which loads a backend, connects both
 * change signals to update() and records the present kind. update() derives the kind again from
 * the shared QNetworkInformation instance and emits changed only when it differs from m_kind.
 */
#include "network_information_connectivity_service.h"

#include "core/logging/log_categories.h"

namespace corvane::host {

namespace {

QNetworkInformation *loadNetworkInformation() {
    // The default backend is tried first and the glib one only when that fails; with neither, the
    // service stays at none.
    if (QNetworkInformation::loadDefaultBackend())
        return QNetworkInformation::instance();
    // Linux without NetworkManager on the bus: the glib backend still reports reachability.
    if (QNetworkInformation::loadBackendByName(u"glib"))
        return QNetworkInformation::instance();
    return nullptr;
}

} // namespace

ConnectivityKind
NetworkInformationConnectivityService::kindFor(QNetworkInformation::Reachability reachability,
                                               QNetworkInformation::TransportMedium medium) {
    // Every reachability except Disconnected, including Unknown, is classed by medium: Site over
    // WiFi gives wifi, and Online with an Unknown medium gives other.
    if (reachability == QNetworkInformation::Reachability::Disconnected)
        return ConnectivityKind::none;
    switch (medium) {
    case QNetworkInformation::TransportMedium::Ethernet:
        return ConnectivityKind::ethernet;
    case QNetworkInformation::TransportMedium::WiFi:
        return ConnectivityKind::wifi;
    case QNetworkInformation::TransportMedium::Cellular:
        return ConnectivityKind::mobile;
    case QNetworkInformation::TransportMedium::Bluetooth:
        return ConnectivityKind::bluetooth;
    case QNetworkInformation::TransportMedium::Unknown:
        break;
    }
    return ConnectivityKind::other;
}

NetworkInformationConnectivityService::NetworkInformationConnectivityService(QObject *parent)
    : ConnectivityService(parent) {}

ConnectivityKind NetworkInformationConnectivityService::current() const {
    // Asking is what starts the watch; the service is never built const.
    if (!m_watching)
        const_cast<NetworkInformationConnectivityService *>(this)->watch();
    return m_kind;
}

void NetworkInformationConnectivityService::watch() {
    // Set before loading, so a failed load is not tried again on every current() call.
    m_watching = true;
    QNetworkInformation *info = loadNetworkInformation();
    if (!info) {
        qCWarning(lcPlatform) << "No network information backend could be loaded: connectivity stays unknown";
        return;
    }
    qCInfo(lcPlatform).noquote()
        << QStringLiteral("Network information from the %1 backend").arg(info->backendName());
    connect(info, &QNetworkInformation::reachabilityChanged, this,
            &NetworkInformationConnectivityService::update);
    connect(info, &QNetworkInformation::transportMediumChanged, this,
            &NetworkInformationConnectivityService::update);
    m_kind = kindFor(info->reachability(), info->transportMedium());
}

void NetworkInformationConnectivityService::update() {
    const QNetworkInformation *info = QNetworkInformation::instance();
    if (!info)
        return;
    const ConnectivityKind kind = kindFor(info->reachability(), info->transportMedium());
    // Reports that repeat the same kind are dropped. Every change to a kind other than none is
    // logged as the network being back.
    if (kind == m_kind)
        return;
    m_kind = kind;
    qCInfo(lcPlatform).noquote() << (kind == ConnectivityKind::none ? QStringLiteral("The network is gone")
                                                                    : QStringLiteral("The network is back"));
    Q_EMIT changed(kind);
}

} // namespace corvane::host
