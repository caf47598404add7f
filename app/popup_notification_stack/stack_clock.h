#pragma once

#include "core/async/timer_source.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <chrono>
#include <functional>
#include <memory>

namespace corvane::popups {

// The time a notification stack runs on: the timers it is given plus a "now" on the same clock,
// to measure how long a timer ran before a pause. The application hands its own timer source in;
// a stack has no clock of its own.
class StackClock : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Clocks are made in C++")

public:
    using Now = std::function<std::chrono::milliseconds()>;

    // For a source whose timers run in real time: "now" is the monotonic clock.
    explicit StackClock(TimerSource &timers, QObject *parent = nullptr);
    // For a source with a clock of its own, such as a test's virtual time.
    StackClock(TimerSource &timers, Now now, QObject *parent = nullptr);

    TimerSource &timers() const { return m_timers; }
    std::chrono::milliseconds now() const { return m_now(); }

private:
    TimerSource &m_timers;
    Now m_now;
};

// Runs for a fixed time of unpaused running; pausing stops its clock and starting again runs the
// rest. Starting one that runs, has fired or was cancelled does nothing; cancelling is for good.
class PausableTimer : public QObject {
    Q_OBJECT

public:
    enum class State { Idle, Running, Paused, Fired, Cancelled };

    PausableTimer(const StackClock &clock, std::chrono::milliseconds duration, std::function<void()> action,
                  QObject *parent = nullptr);

    void start();
    void pause();
    void cancel();

    State state() const { return m_state; }
    bool isRunning() const { return m_state == State::Running; }
    // Running time still to go before it fires.
    std::chrono::milliseconds remaining() const;

private:
    void fire();

    const StackClock &m_clock;
    std::chrono::milliseconds m_duration;
    std::chrono::milliseconds m_elapsed{0};
    std::chrono::milliseconds m_startedAt{0};
    std::function<void()> m_action;
    std::unique_ptr<AppTimer> m_timer;
    State m_state = State::Idle;
};

} // namespace corvane::popups
