/*
 * Installs one process-wide factory on QML engines. Its network managers keep replies in an
 * on-disk cache of at most 50 MiB and answer from that cache when they can. Every request they
 * create is counted in an atomic that QML can read. Creating the NetworkImageCache singleton
 * installs this factory first and the picture provider second. The provider captures whatever
 * factory the engine holds at that moment, so the provider's fetches go through this cache only
 * when the factory was installed first.
 */
#include "ui_kit/network_image_cache.h"

#include "ui_kit/network_picture_provider.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QQmlEngine>
#include <QStandardPaths>
#include <atomic>

namespace corvane::ui {

namespace {

// Read from the GUI thread and written from the engine's picture-loading thread, hence atomic
// rather than a plain int.
std::atomic<int> g_requests{0};

// QML loads pictures on a reader thread; the counter is the only thing shared across threads.
class CountingNetworkAccessManager final : public QNetworkAccessManager {
public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *data) override {
        // Counted before the cache is consulted, so a picture answered from disk still adds one.
        g_requests.fetch_add(1);
        QNetworkRequest cached(request);
        // With PreferCache, a cached entry is used whenever one exists, and the network is asked
        // only on a miss, so a picture fetched once loads from disk after a restart.
        cached.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
        return QNetworkAccessManager::createRequest(op, cached, data);
    }
};

} // namespace

CachingNetworkAccessManagerFactory::CachingNetworkAccessManagerFactory(QString cacheDirectory)
    : m_cacheDirectory(std::move(cacheDirectory)) {
    // The employee's picture is for this user's eyes only, like the rest of the client's files.
    if (QDir().mkpath(m_cacheDirectory))
        QFile::setPermissions(m_cacheDirectory,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Every manager gets its own QNetworkDiskCache, parented to it so the cache goes with the manager.
// All of these caches share the one directory.
QNetworkAccessManager *CachingNetworkAccessManagerFactory::create(QObject *parent) {
    auto *manager = new CountingNetworkAccessManager(parent);
    auto *cache = new QNetworkDiskCache(manager);
    cache->setCacheDirectory(m_cacheDirectory);
    cache->setMaximumCacheSize(50 * 1024 * 1024);
    manager->setCache(cache);
    return manager;
}

QString CachingNetworkAccessManagerFactory::defaultCacheDirectory() {
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/images");
}

int CachingNetworkAccessManagerFactory::requestCount() {
    return g_requests.load();
}

bool NetworkImageCache::installOn(QQmlEngine &engine) {
    // An engine that already holds this factory, for example from an earlier call, counts as
    // installed; a factory of any other type yields false and is left in place.
    if (engine.networkAccessManagerFactory())
        return dynamic_cast<CachingNetworkAccessManagerFactory *>(engine.networkAccessManagerFactory()) !=
               nullptr;
    // The engine does not own its factory; one per process serves every engine.
    static CachingNetworkAccessManagerFactory factory(
        CachingNetworkAccessManagerFactory::defaultCacheDirectory());
    engine.setNetworkAccessManagerFactory(&factory);
    return true;
}

NetworkImageCache::NetworkImageCache(QQmlEngine *engine, QObject *parent) : QObject(parent) {
    // With no engine, nothing is installed and installed stays false.
    if (!engine)
        return;
    m_installed = installOn(*engine);
    // Must follow installOn, because the provider takes the engine's factory as it stands now.
    NetworkPictureProvider::installOn(*engine);
}

bool NetworkImageCache::isLoadable(const QString &address) const {
    // Strict parsing turns a malformed address into an invalid URL, whose empty scheme is never
    // loadable.
    return NetworkPictureProvider::isLoadable(QUrl(address, QUrl::StrictMode));
}

QUrl NetworkImageCache::pictureSource(const QString &address, bool circle) const {
    return NetworkPictureProvider::source(address, circle);
}

NetworkImageCache *NetworkImageCache::create(QQmlEngine *engine, QJSEngine *) {
    return new NetworkImageCache(engine);
}

} // namespace corvane::ui
