#pragma once

#include "core/async/subscription.h"
#include "core/exceptions/corvane_error.h"

#include <QTimer>
#include <algorithm>
#include <coroutine>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace corvane {

class StreamClosedError : public CorvaneError {
public:
    StreamClosedError() : CorvaneError(QStringLiteral("The stream closed before it gave a value")) {}
};

template <typename T>
struct StreamListener {
    std::function<void(const T &)> onData;
    std::function<void(std::exception_ptr)> onError;
    std::function<void()> onDone;
};

template <typename T>
class StreamSource {
public:
    virtual ~StreamSource() = default;
    virtual Subscription listen(StreamListener<T> listener) = 0;
};

template <typename T>
class FirstValueAwaiter;

// A handle to a source of values; copies share the source.
template <typename T>
class Stream {
public:
    using ValueType = T;

    Stream() = default;
    explicit Stream(std::shared_ptr<StreamSource<T>> source) : m_source(std::move(source)) {}

    bool isValid() const { return static_cast<bool>(m_source); }

    [[nodiscard]] Subscription listen(std::function<void(const T &)> onData,
                                      std::function<void(std::exception_ptr)> onError = {},
                                      std::function<void()> onDone = {}) const {
        if (!m_source)
            return {};
        return m_source->listen({std::move(onData), std::move(onError), std::move(onDone)});
    }

    // co_await stream.first(): the next value (or latest, for a latest-value stream); raises the stream's
    // error, or StreamClosedError when it ends first. Values and errors resume the waiter from the event
    // loop; the end resumes it at once, from inside close().
    FirstValueAwaiter<T> first() const { return FirstValueAwaiter<T>(*this); }

    template <typename F>
    auto map(F fn) const -> Stream<std::decay_t<std::invoke_result_t<F, const T &>>>;

private:
    std::shared_ptr<StreamSource<T>> m_source;
};

namespace detail {

template <typename T>
class ListenerSet {
public:
    struct Entry {
        StreamListener<T> listener;
        bool active = true;
    };

    std::shared_ptr<Entry> add(StreamListener<T> listener) {
        auto entry = std::make_shared<Entry>(Entry{std::move(listener), true});
        m_entries.push_back(entry);
        return entry;
    }

    void remove(const std::shared_ptr<Entry> &entry) {
        entry->active = false;
        std::erase(m_entries, entry);
    }

    bool empty() const { return m_entries.empty(); }

    // Iterates a snapshot so that listeners may cancel themselves or others while being called.
    template <typename Fn>
    void forEach(Fn fn) {
        const auto snapshot = m_entries;
        for (const auto &entry : snapshot) {
            if (entry->active)
                fn(entry->listener);
        }
    }

    void clear() {
        for (auto &entry : m_entries)
            entry->active = false;
        m_entries.clear();
    }

private:
    std::vector<std::shared_ptr<Entry>> m_entries;
};

template <typename T>
struct ControllerState : StreamSource<T>, std::enable_shared_from_this<ControllerState<T>> {
    ListenerSet<T> listeners;
    std::optional<T> latest;
    bool keepsLatest = false;
    bool closed = false;
    std::function<void()> onFirstListener;
    std::function<void()> onLastListenerGone;

    Subscription listen(StreamListener<T> listener) override {
        if (closed) {
            if (keepsLatest && latest && listener.onData)
                listener.onData(*latest);
            if (listener.onDone)
                listener.onDone();
            return {};
        }
        const bool wasEmpty = listeners.empty();
        auto entry = listeners.add(std::move(listener));
        std::weak_ptr<ControllerState> weak = this->shared_from_this();
        Subscription subscription([weak, entry] {
            if (auto self = weak.lock()) {
                self->listeners.remove(entry);
                if (self->listeners.empty() && self->onLastListenerGone)
                    self->onLastListenerGone();
            } else {
                entry->active = false;
            }
        });
        if (wasEmpty && onFirstListener)
            onFirstListener();
        if (keepsLatest && latest && entry->active && entry->listener.onData)
            entry->listener.onData(*latest);
        return subscription;
    }
};

} // namespace detail

// A broadcast stream: every value goes to the listeners present when it is added.
template <typename T>
class StreamController {
public:
    StreamController() : m_state(std::make_shared<detail::ControllerState<T>>()) {}
    StreamController(const StreamController &) = delete;
    StreamController &operator=(const StreamController &) = delete;
    virtual ~StreamController() { close(); }

    Stream<T> stream() const { return Stream<T>(m_state); }

    void add(const T &value) {
        if (m_state->closed)
            return;
        if (m_state->keepsLatest)
            m_state->latest = value;
        m_state->listeners.forEach([&](const StreamListener<T> &listener) {
            if (listener.onData)
                listener.onData(value);
        });
    }

    void addError(std::exception_ptr error) {
        if (m_state->closed)
            return;
        m_state->listeners.forEach([&](const StreamListener<T> &listener) {
            if (listener.onError)
                listener.onError(error);
        });
    }

    void close() {
        if (m_state->closed)
            return;
        m_state->closed = true;
        m_state->listeners.forEach([](const StreamListener<T> &listener) {
            if (listener.onDone)
                listener.onDone();
        });
        m_state->listeners.clear();
    }

    bool isClosed() const { return m_state->closed; }
    bool hasListener() const { return !m_state->listeners.empty(); }

    // Lets a lazy source start work with its first listener and stop it when the last one leaves.
    void setOnFirstListener(std::function<void()> fn) { m_state->onFirstListener = std::move(fn); }
    void setOnLastListenerGone(std::function<void()> fn) { m_state->onLastListenerGone = std::move(fn); }

protected:
    std::shared_ptr<detail::ControllerState<T>> m_state;
};

// A broadcast stream that remembers its latest value and gives it to each new listener at once.
template <typename T>
class LatestValueController : public StreamController<T> {
public:
    LatestValueController() { this->m_state->keepsLatest = true; }
    explicit LatestValueController(T seed) : LatestValueController() {
        this->m_state->latest = std::move(seed);
    }

    const std::optional<T> &value() const { return this->m_state->latest; }
    bool hasValue() const { return this->m_state->latest.has_value(); }
};

namespace detail {

template <typename T>
struct QueuedState : StreamSource<T>, std::enable_shared_from_this<QueuedState<T>> {
    struct Event {
        std::optional<T> value;
        std::exception_ptr error;
    };

    std::vector<Event> pending;
    std::shared_ptr<StreamListener<T>> listener;
    bool listened = false;
    bool cancelled = false;
    bool closed = false;
    bool delivering = false;

    Subscription listen(StreamListener<T> incoming) override {
        if (listened)
            throw CorvaneError(QStringLiteral("Bad state: the stream has already been listened to"));
        listened = true;
        listener = std::make_shared<StreamListener<T>>(std::move(incoming));
        std::weak_ptr<QueuedState> weak = this->shared_from_this();
        Subscription subscription([weak] {
            if (auto self = weak.lock()) {
                self->cancelled = true;
                self->listener.reset();
                self->pending.clear();
            }
        });
        // Keeps the state alive while the buffer drains: a listener may drop the last controller reference.
        const auto keep = this->shared_from_this();
        drain();
        return subscription;
    }

    void push(Event event) {
        if (closed || cancelled)
            return;
        pending.push_back(std::move(event));
        drain();
    }

    void finish() {
        if (closed)
            return;
        closed = true;
        drain();
    }

    // Delivers in order; a value added by a listener while it is being called waits its turn.
    void drain() {
        if (delivering || !listener)
            return;
        delivering = true;
        std::size_t next = 0;
        while (listener && next < pending.size()) {
            Event event = std::move(pending[next++]);
            const auto current = listener;
            if (event.value) {
                if (current->onData)
                    current->onData(*event.value);
            } else if (current->onError) {
                current->onError(event.error);
            }
        }
        if (listener)
            pending.clear();
        else
            pending.erase(pending.begin(), pending.begin() + std::ptrdiff_t(std::min(next, pending.size())));
        delivering = false;
        if (closed && listener) {
            const auto current = std::exchange(listener, nullptr);
            if (current->onDone)
                current->onDone();
        }
    }
};

} // namespace detail

// A stream for exactly one listener that keeps what it is given until that listener comes, then
// delivers it in order. reset() ends the current stream and starts a fresh, empty one, so a listener of
// the old stream gets nothing added after it.
template <typename T>
class SingleListenerController {
public:
    SingleListenerController() : m_state(std::make_shared<detail::QueuedState<T>>()) {}
    SingleListenerController(const SingleListenerController &) = delete;
    SingleListenerController &operator=(const SingleListenerController &) = delete;
    ~SingleListenerController() { close(); }

    // The current stream. Listening to it a second time raises CorvaneError.
    Stream<T> stream() const { return Stream<T>(m_state); }

    void add(const T &value) { m_state->push({value, nullptr}); }
    void addError(std::exception_ptr error) { m_state->push({std::nullopt, error}); }
    void close() { m_state->finish(); }

    void reset() {
        const auto old = std::exchange(m_state, std::make_shared<detail::QueuedState<T>>());
        old->finish();
    }

    bool isClosed() const { return m_state->closed; }
    bool hasListener() const { return static_cast<bool>(m_state->listener); }
    // Values and errors waiting for a listener.
    std::size_t pendingCount() const { return m_state->listener ? 0 : m_state->pending.size(); }

private:
    std::shared_ptr<detail::QueuedState<T>> m_state;
};

template <typename T>
class FirstValueAwaiter {
public:
    explicit FirstValueAwaiter(Stream<T> stream) : m_stream(std::move(stream)) {}

    bool await_ready() const noexcept { return false; }

    bool await_suspend(std::coroutine_handle<> handle) {
        m_handle = handle;
        m_subscribing = true;
        m_subscription = m_stream.listen([this](const T &value) { finish(value, nullptr); },
                                         [this](std::exception_ptr error) { finish(std::nullopt, error); },
                                         [this] { end(); });
        if (!m_stream.isValid())
            end();
        m_subscribing = false;
        if (!m_ended)
            return true;
        // An ended stream is not waited for; what it gave while subscribing (a latest value) is taken now.
        if (m_deferred)
            *m_deferred = nullptr;
        return false;
    }

    T await_resume() {
        m_subscription.cancel();
        if (m_error)
            std::rethrow_exception(m_error);
        return std::move(*m_value);
    }

private:
    void finish(std::optional<T> value, std::exception_ptr error) {
        if (m_finished)
            return;
        m_finished = true;
        m_value = std::move(value);
        m_error = error;
        // Resumed from the event loop, never from inside the stream's delivery or await_suspend.
        m_deferred = std::make_shared<std::coroutine_handle<>>(m_handle);
        QTimer::singleShot(0, [deferred = m_deferred] {
            if (const auto handle = std::exchange(*deferred, nullptr))
                handle.resume();
        });
    }

    // The end is not deferred: a stream mostly ends because its owner is going away, maybe at exit, when no
    // event loop turns any more and a deferred resumption would leave the waiter suspended for ever. A value
    // still on its way to the waiter is dropped with the owner.
    void end() {
        if (m_ended)
            return;
        m_ended = true;
        if (m_subscribing) {
            if (!m_finished) {
                m_finished = true;
                m_error = std::make_exception_ptr(StreamClosedError());
            }
            return;
        }
        m_finished = true;
        m_value.reset();
        m_error = std::make_exception_ptr(StreamClosedError());
        if (m_deferred)
            *m_deferred = nullptr;
        m_handle.resume(); // may destroy this awaiter with its frame: nothing may follow
    }

    Stream<T> m_stream;
    Subscription m_subscription;
    std::coroutine_handle<> m_handle;
    std::shared_ptr<std::coroutine_handle<>> m_deferred;
    std::optional<T> m_value;
    std::exception_ptr m_error;
    bool m_finished = false;
    bool m_ended = false;
    bool m_subscribing = false;
};

namespace detail {

template <typename T, typename F>
class MappedSource : public StreamSource<std::decay_t<std::invoke_result_t<F, const T &>>> {
public:
    using R = std::decay_t<std::invoke_result_t<F, const T &>>;
    MappedSource(Stream<T> source, F fn) : m_source(std::move(source)), m_fn(std::move(fn)) {}

    Subscription listen(StreamListener<R> listener) override {
        auto shared = std::make_shared<StreamListener<R>>(std::move(listener));
        return m_source.listen(
            [shared, fn = m_fn](const T &value) {
                if (shared->onData)
                    shared->onData(fn(value));
            },
            [shared](std::exception_ptr error) {
                if (shared->onError)
                    shared->onError(error);
            },
            [shared] {
                if (shared->onDone)
                    shared->onDone();
            });
    }

private:
    Stream<T> m_source;
    F m_fn;
};

template <typename F, typename... Ts>
class CombineLatestSource : public StreamSource<std::decay_t<std::invoke_result_t<F, const Ts &...>>> {
public:
    using R = std::decay_t<std::invoke_result_t<F, const Ts &...>>;

    CombineLatestSource(F fn, Stream<Ts>... sources)
        : m_fn(std::move(fn)), m_sources(std::move(sources)...) {}

    Subscription listen(StreamListener<R> listener) override {
        auto run = std::make_shared<Run>();
        run->listener = std::move(listener);
        run->fn = m_fn;
        subscribeAll(run, std::index_sequence_for<Ts...>{});
        return Subscription([run] {
            run->cancelled = true;
            for (auto &subscription : run->inner)
                subscription.cancel();
        });
    }

private:
    struct Run {
        StreamListener<R> listener;
        F fn;
        std::tuple<std::optional<Ts>...> values;
        std::vector<Subscription> inner;
        std::size_t done = 0;
        bool cancelled = false;

        void emitIfComplete() {
            const bool complete =
                std::apply([](const auto &...value) { return (value.has_value() && ...); }, values);
            if (complete && !cancelled && listener.onData)
                listener.onData(std::apply([this](const auto &...value) { return fn(*value...); }, values));
        }
    };

    template <std::size_t... I>
    void subscribeAll(const std::shared_ptr<Run> &run, std::index_sequence<I...>) {
        (subscribeOne<I>(run), ...);
    }

    template <std::size_t I>
    void subscribeOne(const std::shared_ptr<Run> &run) {
        std::weak_ptr<Run> weak = run;
        using V = std::tuple_element_t<I, std::tuple<Ts...>>;
        run->inner.push_back(std::get<I>(m_sources).listen(
            [weak](const V &value) {
                if (auto self = weak.lock(); self && !self->cancelled) {
                    std::get<I>(self->values) = value;
                    self->emitIfComplete();
                }
            },
            [weak](std::exception_ptr error) {
                if (auto self = weak.lock(); self && !self->cancelled && self->listener.onError)
                    self->listener.onError(error);
            },
            [weak] {
                if (auto self = weak.lock(); self && !self->cancelled) {
                    if (++self->done == sizeof...(Ts) && self->listener.onDone)
                        self->listener.onDone();
                }
            }));
    }

    F m_fn;
    std::tuple<Stream<Ts>...> m_sources;
};

} // namespace detail

template <typename T>
template <typename F>
auto Stream<T>::map(F fn) const -> Stream<std::decay_t<std::invoke_result_t<F, const T &>>> {
    using R = std::decay_t<std::invoke_result_t<F, const T &>>;
    return Stream<R>(std::make_shared<detail::MappedSource<T, F>>(*this, std::move(fn)));
}

// Emits fn(latest of each source) once every source has given a value, then once per later value of any
// source. Equal outputs are not suppressed. Each listener gets its own subscriptions to the sources, and
// cancelling the listener cancels them.
template <typename F, typename... Ts>
auto combineLatest(F fn, Stream<Ts>... sources)
    -> Stream<std::decay_t<std::invoke_result_t<F, const Ts &...>>> {
    using R = std::decay_t<std::invoke_result_t<F, const Ts &...>>;
    return Stream<R>(
        std::make_shared<detail::CombineLatestSource<F, Ts...>>(std::move(fn), std::move(sources)...));
}

} // namespace corvane
