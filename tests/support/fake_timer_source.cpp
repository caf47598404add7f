#include "fake_timer_source.h"

#include <algorithm>

namespace corvane::testing {

class FakeTimer final : public AppTimer {
public:
    explicit FakeTimer(FakeTimerSource &source) : m_source(source) {}

    void start(std::chrono::milliseconds interval) override {
        m_interval = interval;
        m_deadline = m_source.now() + interval;
        m_active = true;
    }
    void stop() override { m_active = false; }
    bool isActive() const override { return m_active; }
    void setSingleShot(bool singleShot) override { m_singleShot = singleShot; }
    std::chrono::milliseconds interval() const override { return m_interval; }

    std::chrono::milliseconds deadline() const { return m_deadline; }

    void fire() {
        if (m_singleShot)
            m_active = false;
        else
            m_deadline += std::max(m_interval, std::chrono::milliseconds(1));
        Q_EMIT timeout();
    }

private:
    FakeTimerSource &m_source;
    std::chrono::milliseconds m_interval{0};
    std::chrono::milliseconds m_deadline{0};
    bool m_active = false;
    bool m_singleShot = false;
};

std::unique_ptr<AppTimer> FakeTimerSource::createTimer() {
    auto timer = std::make_unique<FakeTimer>(*this);
    m_timers.append(QPointer<FakeTimer>(timer.get()));
    return timer;
}

int FakeTimerSource::activeTimers() const {
    return int(
        std::count_if(m_timers.begin(), m_timers.end(), [](const auto &t) { return t && t->isActive(); }));
}

void FakeTimerSource::advance(std::chrono::milliseconds duration) {
    const auto target = m_now + duration;
    for (;;) {
        m_timers.removeIf([](const auto &t) { return t.isNull(); });
        FakeTimer *next = nullptr;
        for (const auto &timer : std::as_const(m_timers)) {
            if (timer && timer->isActive() && timer->deadline() <= target &&
                (!next || timer->deadline() < next->deadline()))
                next = timer.data();
        }
        if (!next)
            break;
        m_now = std::max(m_now, next->deadline());
        next->fire();
    }
    m_now = target;
}

} // namespace corvane::testing
