#pragma once

#include <QCoroTask>
#include <QLoggingCategory>
#include <QString>

namespace corvane {

// Starts a task that nobody awaits. Its failure would otherwise vanish with the coroutine frame, so it
// is written to the log under `category`, introduced by `what` ("Showing the home page").
void runDetached(QCoro::Task<> task, const QLoggingCategory &category, QString what);

} // namespace corvane
