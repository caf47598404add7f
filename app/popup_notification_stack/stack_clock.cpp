/*
 * Implements the clock a notification stack runs on and the pausable timer built from it.
 * StackClock pairs a timer source with a "now" function. PausableTimer arms one single-shot
 * AppTimer from that source and keeps its own count of run time, so pause can stop the AppTimer
 * and start can re-arm it for only the rest. A timer goes from Idle to Running and back and forth
 * to Paused. It ends in Fired when the timeout arrives or in Cancelled when cancel is called.
 */
#include "popup_notification_stack/stack_clock.h"

#include <algorithm>

namespace corvane::popups {

StackClock::StackClock(TimerSource &timers, QObject *parent)
    : StackClock(
          timers,
          [] {
              // The monotonic clock keeps paused and run durations unaffected by changes to the
              // wall clock.
              return std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now().time_since_epoch());
          },
          parent) {}

StackClock::StackClock(TimerSource &timers, Now now, QObject *parent)
    : QObject(parent), m_timers(timers), m_now(std::move(now)) {
    // An empty function would throw std::bad_function_call on every now() call.
    Q_ASSERT(m_now);
}

PausableTimer::PausableTimer(const StackClock &clock, std::chrono::milliseconds duration,
                             std::function<void()> action, QObject *parent)
    : QObject(parent), m_clock(clock), m_duration(duration), m_action(std::move(action)),
      m_timer(clock.timers().createTimer()) {
    m_timer->setSingleShot(true);
    connect(m_timer.get(), &AppTimer::timeout, this, &PausableTimer::fire);
}

std::chrono::milliseconds PausableTimer::remaining() const {
    auto elapsed = m_elapsed;
    // While it runs, the time since the last start is added to the banked time; for example, with
    // a duration of 3000, 1000 ms run before a pause and 500 ms since the restart, 1500 remains.
    if (m_state == State::Running)
        elapsed += m_clock.now() - m_startedAt;
    if (m_state == State::Fired)
        return std::chrono::milliseconds(0);
    return std::max(std::chrono::milliseconds(0), m_duration - elapsed);
}

void PausableTimer::start() {
    if (m_state == State::Running || m_state == State::Fired || m_state == State::Cancelled)
        return;
    m_startedAt = m_clock.now();
    m_state = State::Running;
    // Re-arming uses only the unrun part of the duration, clamped at zero.
    m_timer->start(std::max(std::chrono::milliseconds(0), m_duration - m_elapsed));
}

void PausableTimer::pause() {
    if (m_state != State::Running)
        return;
    m_elapsed += m_clock.now() - m_startedAt;
    m_timer->stop();
    m_state = State::Paused;
}

void PausableTimer::cancel() {
    if (m_state == State::Running)
        m_elapsed += m_clock.now() - m_startedAt;
    m_timer->stop();
    if (m_state != State::Fired)
        m_state = State::Cancelled;
}

void PausableTimer::fire() {
    // This drops a timeout that arrives after a pause or cancel has already left the Running
    // state.
    if (m_state != State::Running)
        return;
    m_state = State::Fired;
    m_elapsed = m_duration;
    // The action may delete this timer; nothing touches members after it.
    const auto action = m_action;
    if (action)
        action();
}

} // namespace corvane::popups
