/*
 * Awaits, in turn, the feed address, one check with false, then the scheduled interval.
 */
#include "updater_test.h"

#include "core/platform/updater.h"

namespace corvane {

QCoro::Task<> UpdaterTest::setUpdate(Updater &updater, QUrl feedUrl, int intervalSeconds) {
    co_await updater.setFeedUrl(std::move(feedUrl));
    co_await updater.checkForUpdates(false);
    co_await updater.setScheduledCheckInterval(intervalSeconds);
}

} // namespace corvane
