#pragma once

#include <QQuickAsyncImageProvider>
#include <QUrl>

class QQmlEngine;
class QQmlNetworkAccessManagerFactory;

namespace corvane::ui {

// Serves "image://netpicture/<circle|square>/<address>": a picture from a server, fetched through the
// engine's network managers (and so their disk cache), read no larger than the Image's sourceSize and
// cut to its shape at that size. Core Qt Quick cannot mask an Image to a circle, and a picture cut here
// costs the view no more than its own pixels. A picture that is broken, too big or not allowed fails,
// and the view shows its placeholder.
class NetworkPictureProvider final : public QQuickAsyncImageProvider {
public:
    static inline const QString providerId = QStringLiteral("netpicture");
    // Asked for without a sourceSize, or bigger than this, the picture is cut at this many pixels.
    static constexpr int defaultSide = 100;
    static constexpr int maxSide = 1024;
    // What a server may send for one picture.
    static constexpr qint64 maxBytes = 32 * 1024 * 1024;

    // `managers` may be null: then each fetch has a network manager without a disk cache.
    explicit NetworkPictureProvider(QQmlNetworkAccessManagerFactory *managers);
    QQuickImageResponse *requestImageResponse(const QString &id, const QSize &requestedSize) override;

    // Pictures named by a server come over the network only: https anywhere, http to this computer.
    // file:, qrc: and the like would show (or probe) what lies on this computer.
    static bool isLoadable(const QUrl &address);
    // The Image source for a picture at `address`; empty when the address may not be loaded.
    static QUrl source(const QString &address, bool circle);
    // Installs the provider on an engine once, fetching through the engine's network managers.
    static void installOn(QQmlEngine &engine);

private:
    QQmlNetworkAccessManagerFactory *m_managers;
};

} // namespace corvane::ui
