#pragma once

#include <QCoroSignal>
#include <QCoroTask>
#include <QObject>
#include <memory>
#include <stdexcept>

namespace corvane::testing {

// Lets a test decide when an asynchronous step finishes: open() resumes everything waiting.
class Gate : public QObject {
    Q_OBJECT

public:
    void open() { Q_EMIT opened(); }

Q_SIGNALS:
    void opened();
};

template <typename T>
QCoro::Task<std::shared_ptr<T>> buildAfter(Gate *gate, std::shared_ptr<T> instance) {
    co_await qCoro(gate, &Gate::opened);
    co_return instance;
}

template <typename T>
QCoro::Task<std::shared_ptr<T>> failAfter(Gate *gate, const char *message) {
    co_await qCoro(gate, &Gate::opened);
    throw std::runtime_error(message);
}

} // namespace corvane::testing
