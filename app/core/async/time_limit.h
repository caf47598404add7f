#pragma once

#include "core/async/timer_source.h"
#include "core/exceptions/corvane_error.h"

#include <QCoroTask>
#include <chrono>

namespace corvane {

class TimeLimitExceeded : public CorvaneError {
public:
    TimeLimitExceeded() : CorvaneError(QStringLiteral("The operation did not finish in time")) {}
};

// Awaits `task` for at most `limit` on the source's clock, then raises TimeLimitExceeded. The task is
// not stopped: it runs on to its end and its outcome is dropped.
QCoro::Task<> withTimeLimit(QCoro::Task<> task, std::chrono::milliseconds limit, TimerSource &timers);

} // namespace corvane
