#pragma once

#include <QHostAddress>
#include <QString>
#include <QUrl>

namespace corvane {

// This computer, where nobody else on the network can read or change plain traffic.
inline bool isLoopbackHost(const QString &host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

// Encrypted addresses anywhere; plain http and ws only to this computer, for development.
inline bool isSecureOrLoopback(const QUrl &url) {
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https") || scheme == QLatin1String("wss"))
        return true;
    if (scheme == QLatin1String("http") || scheme == QLatin1String("ws"))
        return isLoopbackHost(url.host());
    return false;
}

} // namespace corvane
