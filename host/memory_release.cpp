/*
 * Hands freed heap pages back to the system. releaseFreeHeap asks the platform allocator, and
 * MemoryRelease runs a release on a single-shot timer, collecting the script engine's garbage
 * first.
 */
#include "memory_release.h"

#include "core/logging/log_categories.h"

#include <QJSEngine>
#include <cstdlib> // defines __GLIBC__ on glibc

#if defined(__GLIBC__)
#include <malloc.h>
#elif defined(Q_OS_MACOS)
#include <malloc/malloc.h>
#endif

namespace corvane::host {

bool releaseFreeHeap() {
#if defined(__GLIBC__)
    malloc_trim(0);
    return true;
#elif defined(Q_OS_MACOS)
    malloc_zone_pressure_relief(nullptr, 0);
    return true;
#else
    return false;
#endif
}

MemoryRelease::MemoryRelease(QJSEngine *engine, std::chrono::milliseconds after, Release release,
                             QObject *parent)
    : QObject(parent), m_engine(engine), m_release(std::move(release)) {
    // An empty release falls back to releaseFreeHeap alone, so run() can always call m_release.
    if (!m_release)
        m_release = [] {
            releaseFreeHeap();
        };
    m_timer.setSingleShot(true);
    m_timer.setInterval(after);
    // Nobody waits for it: the system may merge it with other wake-ups.
    m_timer.setTimerType(Qt::CoarseTimer);
    connect(&m_timer, &QTimer::timeout, this, &MemoryRelease::run);
}

void MemoryRelease::schedule() {
    // Restarting an active timer would push the release back on every call; left running, a burst
    // of calls yields one release at the first call's deadline.
    if (!m_timer.isActive())
        m_timer.start();
}

void MemoryRelease::run() {
    if (m_engine)
        m_engine->collectGarbage();
    m_release();
    qCDebug(lcPlatform, "Freed memory handed back to the system");
}

} // namespace corvane::host
