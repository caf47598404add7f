#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <algorithm>

namespace corvane {

// This computer, where nobody else on the network can read or change plain traffic. Takes a host as
// QUrl::host() gives it: addresses in their canonical form (dotted IPv4, compressed lower-case IPv6).
inline bool isLoopbackHost(const QString &host) {
    QString name = host.toLower();
    if (name == QLatin1String("localhost") || name == QLatin1String("::1"))
        return true;
    if (name.startsWith(QLatin1String("::ffff:")))
        name = name.mid(7); // an IPv4 address written as IPv6
    const QStringList parts = name.split(QLatin1Char('.'));
    if (parts.size() != 4 || parts.first() != QLatin1String("127"))
        return false;
    return std::all_of(parts.cbegin(), parts.cend(), [](const QString &part) {
        return !part.isEmpty() && part.size() <= 3 &&
               std::all_of(part.cbegin(), part.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; }) &&
               part.toUInt() <= 255;
    });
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
