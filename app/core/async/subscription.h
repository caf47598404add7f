/*
 * Wraps one cancel action and runs it at most once: on cancel(), on destruction, or before a new
 * subscription is move-assigned over it. Copying is refused, and a moved-from object holds no
 * action and reports inactive.
 */
#pragma once

#include <functional>
#include <utility>

namespace corvane {

// Owns one listener registration on a stream; cancelling (or destroying) it stops all further deliveries.
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : m_cancel(std::move(cancel)) {}
    Subscription(const Subscription &) = delete;
    Subscription &operator=(const Subscription &) = delete;
    Subscription(Subscription &&other) noexcept : m_cancel(std::exchange(other.m_cancel, nullptr)) {}
    Subscription &operator=(Subscription &&other) noexcept {
        if (this != &other) {
            cancel();
            m_cancel = std::exchange(other.m_cancel, nullptr);
        }
        return *this;
    }
    ~Subscription() { cancel(); }

    void cancel() {
        // The action is cleared before it is called, so a cancel() reached again from inside it
        // finds nothing to run.
        if (auto cancel = std::exchange(m_cancel, nullptr))
            cancel();
    }
    bool isActive() const { return static_cast<bool>(m_cancel); }

private:
    std::function<void()> m_cancel;
};

} // namespace corvane
