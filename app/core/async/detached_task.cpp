/*
 * Runs a task unawaited and logs any exception it raises, with its message when it is a
 * std::exception.
 */
#include "detached_task.h"

namespace corvane {

namespace {
QCoro::Task<> guarded(QCoro::Task<> task, const QLoggingCategory &category, QString what) {
    try {
        co_await std::move(task);
    } catch (const std::exception &error) {
        qCWarning(category).noquote() << what + QStringLiteral(" failed: ") + QString::fromUtf8(error.what());
    } catch (...) {
        qCWarning(category).noquote() << what + QStringLiteral(" failed");
    }
}
} // namespace

void runDetached(QCoro::Task<> task, const QLoggingCategory &category, QString what) {
    // The returned wrapper task is dropped, and the wrapper catches every failure itself.
    guarded(std::move(task), category, std::move(what));
}

} // namespace corvane
