#pragma once

#include "core/async/timer_source.h"
#include "core/platform/updater.h"

#include <QPointer>

#include <chrono>
#include <memory>

class QNetworkAccessManager;

namespace corvane {

// The updater on every platform: reads the appcast over HTTP, in the background, and announces a newer
// release through updateAvailable(). Nothing a feed holds or fails to hold can stop the application.
class AppcastUpdater final : public Updater {
    Q_OBJECT

public:
    struct Settings {
        QString runningVersion;
        QString systemVersion;
        std::chrono::milliseconds requestTimeout{std::chrono::seconds(20)};
        qint64 maxFeedBytes = 4 * 1024 * 1024;
    };

    AppcastUpdater(QNetworkAccessManager &network, TimerSource &timers, Settings settings, QObject *parent = nullptr);
    ~AppcastUpdater() override;

    QCoro::Task<> setFeedUrl(QUrl url) override;
    QCoro::Task<> checkForUpdates(bool inBackground) override;
    QCoro::Task<> setScheduledCheckInterval(int seconds) override;

    bool isChecking() const { return m_checking; }
    QUrl feedUrl() const { return m_feedUrl; }
    std::chrono::milliseconds scheduledInterval() const;

private:
    void startCheck();
    static QCoro::Task<> runCheck(QPointer<AppcastUpdater> self, QUrl url);

    QNetworkAccessManager &m_network;
    TimerSource &m_timers;
    Settings m_settings;
    QUrl m_feedUrl;
    std::unique_ptr<AppTimer> m_schedule;
    bool m_checking = false;
};

} // namespace corvane
