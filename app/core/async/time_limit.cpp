/*
 * Races a task against a single-shot timer from a TimerSource. Both sides share one Race.
 * Whichever calls decide() first sets the outcome, stops and hands off the timer, and resumes the
 * waiting coroutine. withTimeLimit then throws TimeLimitExceeded or the task's own exception.
 */
#include "time_limit.h"

#include <QObject>
#include <coroutine>
#include <memory>

namespace corvane {

namespace {

struct Race {
    bool decided = false;
    bool timedOut = false;
    std::exception_ptr error;
    std::coroutine_handle<> waiter;
    std::unique_ptr<AppTimer> timer;

    void decide(bool byLimit) {
        // Only the first caller counts: a timeout at 50 ms followed by the task ending at 80 ms
        // leaves timedOut true, and the second call returns here.
        if (decided)
            return;
        decided = true;
        timedOut = byLimit;
        if (timer) {
            timer->stop();
            // It may be the timer whose signal is being delivered right now.
            timer.release()->deleteLater();
        }
        if (const std::coroutine_handle<> waiting = std::exchange(waiter, {}))
            waiting.resume();
    }
};

// Holds no owning pointer: GCC 12 may destroy a co_await operand twice.
struct Decision {
    Race *race;
    // This is already true when the task finished before this co_await, so no suspension happens.
    bool await_ready() const noexcept { return race->decided; }
    void await_suspend(std::coroutine_handle<> waiting) { race->waiter = waiting; }
    void await_resume() const noexcept {}
};

QCoro::Task<> runOut(QCoro::Task<> task, std::shared_ptr<Race> race) {
    try {
        co_await std::move(task);
    } catch (...) {
        // An exception raised after the limit has passed is dropped.
        if (!race->decided)
            race->error = std::current_exception();
    }
    race->decide(false);
}

} // namespace

QCoro::Task<> withTimeLimit(QCoro::Task<> task, std::chrono::milliseconds limit, TimerSource &timers) {
    const auto race = std::make_shared<Race>();
    race->timer = timers.createTimer();
    race->timer->setSingleShot(true);
    QObject::connect(race->timer.get(), &AppTimer::timeout, race->timer.get(),
                     [weak = std::weak_ptr<Race>(race)] {
                         if (const auto held = weak.lock())
                             held->decide(true);
                     });
    race->timer->start(limit);
    runOut(std::move(task), race);
    co_await Decision{race.get()};
    if (race->timedOut)
        throw TimeLimitExceeded();
    if (race->error)
        std::rethrow_exception(race->error);
}

} // namespace corvane
