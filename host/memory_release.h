#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>

class QJSEngine;

namespace corvane::host {

// Gives the allocator's free pages back to the system. The client stays open for weeks: each page it
// leaves frees its objects, but the allocator keeps the freed pages for itself unless asked. Returns
// whether it could ask (glibc and macOS can).
bool releaseFreeHeap();

// Releases what the views and messages freed a while after the window last changed: the first change
// schedules a release, the changes until it runs ride along, so a burst costs one release and a window
// that changes all the time still gets one per interval. Nothing changes, nothing runs.
class MemoryRelease : public QObject {
    Q_OBJECT

public:
    using Release = std::function<void()>;

    // `engine` (may be null) collects its garbage first, so that what the views' scripts held is freed
    // before the pages are handed back.
    explicit MemoryRelease(QJSEngine *engine, std::chrono::milliseconds after = std::chrono::seconds(10),
                           Release release = {}, QObject *parent = nullptr);

    void schedule();
    bool isScheduled() const { return m_timer.isActive(); }

private:
    void run();

    QJSEngine *m_engine;
    Release m_release;
    QTimer m_timer;
};

} // namespace corvane::host
