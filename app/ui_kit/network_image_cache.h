#pragma once

#include <QObject>
#include <QQmlNetworkAccessManagerFactory>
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
    // Not default-constructible, so that QML builds it through create() and the factory gets installed.
    explicit NetworkImageCache(QQmlEngine *engine, QObject *parent = nullptr);
    static NetworkImageCache *create(QQmlEngine *engine, QJSEngine *);

    // Installs the caching factory on an engine that has none yet; false when another one is there.
    static bool installOn(QQmlEngine &engine);

    bool installed() const { return m_installed; }
    // Pictures named by a server come over the network only: https anywhere, http to this computer.
    // file:, qrc: and the like would show (or probe) what lies on this computer.
    Q_INVOKABLE bool isLoadable(const QString &address) const;
    Q_INVOKABLE int requestCount() const { return CachingNetworkAccessManagerFactory::requestCount(); }

private:
    bool m_installed = false;
};

} // namespace corvane::ui
