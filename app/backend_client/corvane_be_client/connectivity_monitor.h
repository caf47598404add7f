#pragma once

#include "core/async/stream.h"
#include "core/async/timer_source.h"
#include "core/platform/connectivity_service.h"

#include <chrono>
#include <functional>
#include <memory>

namespace corvane::backend {

// Turns connectivity kinds into connected / not connected for the streaming connection. A watch
// reports its current kind as soon as it is followed, and that first "none" is often just the platform
// not having looked yet: a "none" first heard within the grace period is ignored.
class ConnectivityMonitor {
public:
    static constexpr std::chrono::milliseconds kStartGrace{1000};

    // `onChange(connected)` runs for every counted notification; `onEnd` when the kinds stop coming
    // (their source went away).
    ConnectivityMonitor(Stream<ConnectivityKind> kinds, TimerSource &timers,
                        std::function<void(bool)> onChange, std::function<void()> onEnd);

private:
    void onKind(ConnectivityKind kind);

    std::function<void(bool)> m_onChange;
    std::function<void()> m_onEnd;
    std::unique_ptr<AppTimer> m_grace;
    bool m_heardFirst = false;
    Subscription m_subscription;
};

} // namespace corvane::backend
