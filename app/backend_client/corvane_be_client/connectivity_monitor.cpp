/*
 * Subscribes to the kinds stream and forwards each kind to onChange as connected unless it is
 * none. The stream's end goes to onEnd, and a single-shot timer started here bounds the grace
 * period.
 */
#include "connectivity_monitor.h"

namespace corvane::backend {

ConnectivityMonitor::ConnectivityMonitor(Stream<ConnectivityKind> kinds, TimerSource &timers,
                                         std::function<void(bool)> onChange, std::function<void()> onEnd)
    : m_onChange(std::move(onChange)), m_onEnd(std::move(onEnd)), m_grace(timers.createTimer()) {
    m_grace->setSingleShot(true);
    m_grace->start(kStartGrace);
    m_subscription = kinds.listen([this](const ConnectivityKind &kind) { onKind(kind); }, {},
                                  [this] {
                                      if (m_onEnd)
                                          m_onEnd();
                                  });
}

void ConnectivityMonitor::onKind(ConnectivityKind kind) {
    // std::exchange flags only the first kind heard, so a later none is never dropped, even within
    // the grace period.
    const bool first = !std::exchange(m_heardFirst, true);
    if (first && kind == ConnectivityKind::none && m_grace->isActive())
        return;
    if (m_onChange)
        m_onChange(kind != ConnectivityKind::none);
}

} // namespace corvane::backend
