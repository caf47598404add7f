#pragma once

#include <QObject>
#include <QCoroTask>

#include <chrono>
#include <memory>

namespace corvane {

// A single timer whose clock may be the real one or a test's virtual one.
class AppTimer : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual void start(std::chrono::milliseconds interval) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
    virtual void setSingleShot(bool singleShot) = 0;
    virtual std::chrono::milliseconds interval() const = 0;

Q_SIGNALS:
    void timeout();
};

// Where time-dependent code gets its timers from, so tests can drive time instead of sleeping.
class TimerSource {
public:
    virtual ~TimerSource() = default;
    virtual std::unique_ptr<AppTimer> createTimer() = 0;

    // Completes after the given time has passed on this source's clock.
    QCoro::Task<> delay(std::chrono::milliseconds duration);
};

class SystemTimerSource final : public TimerSource {
public:
    std::unique_ptr<AppTimer> createTimer() override;
};

} // namespace corvane
