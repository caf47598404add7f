/*
 * Logs an exception that escaped a bloc's event handler under the bloc category.
 */
#include "bloc.h"

namespace corvane::detail {

void logHandlerFailure(std::exception_ptr failure) {
    try {
        // Rethrowing lets the catch clauses sort the failure by type.
        std::rethrow_exception(failure);
    } catch (const std::exception &error) {
        qCWarning(lcBloc, "An event handler failed: %s", error.what());
    } catch (...) {
        qCWarning(lcBloc, "An event handler failed");
    }
}

} // namespace corvane::detail
