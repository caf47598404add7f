#pragma once

#include <QCoroTask>
#include <QEventLoop>
#include <exception>
#include <optional>
#include <type_traits>

// Runs a task to its end in a nested event loop and returns its result or raises its failure.
// (QCoro::waitFor of this QCoro version never returns when the task fails.)
namespace awaiting {

template <typename T>
QCoro::Task<> capture(QCoro::Task<T> task,
                      std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> &result,
                      std::exception_ptr &failure, QEventLoop &loop, bool &done) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            result = true;
        } else {
            result = co_await std::move(task);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    done = true;
    loop.quit();
}

} // namespace awaiting

template <typename T>
T awaitTask(QCoro::Task<T> task) {
    QEventLoop loop;
    bool done = false;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
    std::exception_ptr failure;
    auto runner = awaiting::capture<T>(std::move(task), result, failure, loop, done);
    if (!done)
        loop.exec();
    if (failure)
        std::rethrow_exception(failure);
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}
