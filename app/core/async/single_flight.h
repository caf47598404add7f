#pragma once

#include <QCoroTask>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace corvane {

// One run of an operation at a time: whoever asks while a run is under way waits for that run and gets
// its result (or its failure) instead of starting another. The next ask after a run has ended starts a
// new one.
template <typename T>
class SingleFlight {
public:
    using Start = std::function<QCoro::Task<T>()>;

    bool isRunning() const { return static_cast<bool>(*m_current); }

    QCoro::Task<T> run(Start start) {
        if (const std::shared_ptr<Run> running = *m_current)
            return join(running);
        return lead(m_current, std::move(start));
    }

private:
    struct Run {
        bool done = false;
        std::optional<T> value;
        std::exception_ptr error;
        std::vector<std::coroutine_handle<>> waiters;
    };
    using Slot = std::shared_ptr<std::shared_ptr<Run>>;

    // Holds no owning pointer: GCC 12 may destroy a co_await operand twice, and a shared pointer in it
    // would then give up a reference it never took.
    struct Join {
        Run *run;
        bool await_ready() const noexcept { return run->done; }
        void await_suspend(std::coroutine_handle<> waiting) { run->waiters.push_back(waiting); }
        void await_resume() const noexcept {}
    };

    static T resultOf(const Run &run) {
        if (run.error)
            std::rethrow_exception(run.error);
        return *run.value;
    }

    static QCoro::Task<T> join(std::shared_ptr<Run> run) {
        co_await Join{run.get()};
        co_return resultOf(*run);
    }

    // The slot is held by value: the owner may go away while a run is suspended.
    static QCoro::Task<T> lead(Slot slot, Start start) {
        const auto current = std::make_shared<Run>();
        *slot = current;
        try {
            current->value = co_await start();
        } catch (...) {
            current->error = std::current_exception();
        }
        current->done = true;
        if (*slot == current)
            slot->reset();
        // Resumed before this run returns: a waiter that asks again starts the next run.
        for (const std::coroutine_handle<> waiting : std::exchange(current->waiters, {}))
            waiting.resume();
        co_return resultOf(*current);
    }

    Slot m_current = std::make_shared<std::shared_ptr<Run>>();
};

} // namespace corvane
