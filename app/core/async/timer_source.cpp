/*
 * Supplies real-clock timers: SystemTimer forwards a precise QTimer's timeout as
 * AppTimer::timeout. delay() works on whatever createTimer() returns, so a test source drives it
 * too.
 */
#include "timer_source.h"

#include <QTimer>
#include <QCoroSignal>

namespace corvane {

namespace {

class SystemTimer final : public AppTimer {
public:
    SystemTimer() {
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, &AppTimer::timeout);
    }

    void start(std::chrono::milliseconds interval) override { m_timer.start(interval); }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }
    void setSingleShot(bool singleShot) override { m_timer.setSingleShot(singleShot); }
    std::chrono::milliseconds interval() const override { return m_timer.intervalAsDuration(); }

private:
    QTimer m_timer;
};

} // namespace

QCoro::Task<> TimerSource::delay(std::chrono::milliseconds duration) {
    std::unique_ptr<AppTimer> timer = createTimer();
    timer->setSingleShot(true);
    timer->start(duration);
    // The coroutine frame owns the timer, so it stays alive for as long as this wait is pending.
    co_await qCoro(timer.get(), &AppTimer::timeout);
}

std::unique_ptr<AppTimer> SystemTimerSource::createTimer() {
    return std::make_unique<SystemTimer>();
}

} // namespace corvane
