#pragma once

#include <QObject>
#include <QQmlNetworkAccessManagerFactory>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace corvane::ui {

// Gives the QML engine network managers that keep fetched pictures in an on-disk cache, so avatars
// survive restarts. Every request made through them is counted, for diagnostics and tests.
class CachingNetworkAccessManagerFactory final : public QQmlNetworkAccessManagerFactory {
public:
    explicit CachingNetworkAccessManagerFactory(QString cacheDirectory);
    QNetworkAccessManager *create(QObject *parent) override;

    static QString defaultCacheDirectory();
    static int requestCount();

private:
    QString m_cacheDirectory;
};

class NetworkImageCache : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool installed READ installed CONSTANT FINAL)

public:
    // Not default-constructible, so that QML builds it through create() and the factory and the picture
    // provider get installed.
    explicit NetworkImageCache(QQmlEngine *engine, QObject *parent = nullptr);
    static NetworkImageCache *create(QQmlEngine *engine, QJSEngine *);

    // Installs the caching factory on an engine that has none yet; false when another one is there.
    static bool installOn(QQmlEngine &engine);

    bool installed() const { return m_installed; }
    // Whether a picture at `address` may be loaded at all (see NetworkPictureProvider::isLoadable).
    Q_INVOKABLE bool isLoadable(const QString &address) const;
    // The Image source that shows the picture at `address` cut to a circle or a square; empty when it
    // may not be loaded.
    Q_INVOKABLE QUrl pictureSource(const QString &address, bool circle) const;
    Q_INVOKABLE int requestCount() const { return CachingNetworkAccessManagerFactory::requestCount(); }

private:
    bool m_installed = false;
};

} // namespace corvane::ui
