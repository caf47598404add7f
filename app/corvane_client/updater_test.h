#pragma once

#include <QCoroTask>
#include <QUrl>

namespace corvane {

class Updater;

// Drives the application updater at start: feed address, a check now, then the scheduled interval.
struct UpdaterTest {
    static QCoro::Task<> setUpdate(Updater &updater, QUrl feedUrl, int intervalSeconds);
};

} // namespace corvane
