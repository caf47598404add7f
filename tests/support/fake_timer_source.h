#pragma once

#include "core/async/timer_source.h"

#include <QList>
#include <QPointer>

namespace corvane::testing {

// Virtual time for tests: timers fire only when advance() moves the clock past their deadline.
class FakeTimerSource final : public TimerSource {
public:
    std::unique_ptr<AppTimer> createTimer() override;

    // Moves the clock forward, firing every timer that comes due, in deadline order.
    void advance(std::chrono::milliseconds duration);
    std::chrono::milliseconds now() const { return m_now; }
    int activeTimers() const;

private:
    friend class FakeTimer;
    std::chrono::milliseconds m_now{0};
    QList<QPointer<class FakeTimer>> m_timers;
};

} // namespace corvane::testing
