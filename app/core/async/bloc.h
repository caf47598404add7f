#pragma once

#include "core/async/stream.h"
#include "core/logging/log_categories.h"

#include <QCoroTask>
#include <concepts>
#include <exception>
#include <utility>

namespace corvane {

// Whether a bloc may drop a state equal to the one shown. Only a state type that says so opts in, with
//     static constexpr bool kSkipsEqualStates = true;
// Every other state is published on every emit: a refresh that brings back the same list must still
// reach the views, which end their loading on it.
namespace detail {
// Out of line: logging macros inside a coroutine frame of a header template trip GCC's linkage checks.
void logHandlerFailure(std::exception_ptr failure);
} // namespace detail

template <typename State>
concept SkipsEqualStates = requires {
    requires State::kSkipsEqualStates;
}
&&std::equality_comparable<State>;

// Event-driven state holder: events in, immutable states out. Handlers may be asynchronous and run
// concurrently. A bloc is released (see released()) only once it is closed and no handler is running,
// so a handler that resumes after close() still finds its object alive; states it emits then are dropped.
template <typename Event, typename State>
class Bloc {
public:
    explicit Bloc(State initial) : m_state(std::move(initial)), m_states(m_state) {}
    Bloc(const Bloc &) = delete;
    Bloc &operator=(const Bloc &) = delete;
    virtual ~Bloc() = default;

    const State &state() const { return m_state; }
    Stream<State> stream() const { return m_states.stream(); }
    bool isClosed() const { return m_closed; }
    int runningHandlers() const { return m_running; }

    void add(Event event) {
        if (m_closed) {
            qCWarning(lcBloc, "An event was added to a closed bloc and is ignored");
            return;
        }
        ++m_running;
        dispatch(std::move(event));
    }

    void close() {
        if (m_closed)
            return;
        m_closed = true;
        m_states.close();
        if (m_running == 0)
            released();
    }

protected:
    virtual QCoro::Task<> onEvent(Event event) = 0;

    // Publishes a new state. One emitted after close() changes nothing, and neither does one equal to the
    // current state when the state type skips equal states.
    void emitState(State next) {
        if (m_closed)
            return;
        if constexpr (SkipsEqualStates<State>) {
            if (next == m_state)
                return;
        }
        m_state = std::move(next);
        m_states.add(m_state);
        stateChanged();
    }

    // For the QObject subclass to notify its views.
    virtual void stateChanged() {}
    // Called once the bloc is closed and idle; a heap-owned bloc deletes itself here.
    virtual void released() {}

private:
    QCoro::Task<> dispatch(Event event) {
        try {
            co_await onEvent(std::move(event));
        } catch (...) {
            detail::logHandlerFailure(std::current_exception());
        }
        if (--m_running == 0 && m_closed)
            released();
    }

    State m_state;
    LatestValueController<State> m_states;
    int m_running = 0;
    bool m_closed = false;
};

} // namespace corvane
