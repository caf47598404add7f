#pragma once

#include "core/async/timer_source.h"
#include "core/platform/updater.h"

#include <QDateTime>
#include <QPointer>
#include <chrono>
#include <functional>
#include <memory>

class QNetworkAccessManager;

namespace corvane {

class KeyValueStore;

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
        QString platform = thisPlatform();
        // Where the installation keeps its rollout group; without one, rolloutGroup is used as it is.
        std::shared_ptr<KeyValueStore> rolloutStore{};
        int rolloutGroup = 0;
        std::function<QDateTime()> clock = [] {
            return QDateTime::currentDateTimeUtc();
        };
        // A number in [0, 1): how much earlier than the full interval the next scheduled check comes.
        std::function<double()> random = defaultRandom;
    };
    // Scheduled checks come up to this share of the interval early, so a fleet started together
    // does not ask the feed in the same second every hour.
    static constexpr double kSpread = 0.1;

    static QString thisPlatform();
    static double defaultRandom();

    AppcastUpdater(QNetworkAccessManager &network, TimerSource &timers, Settings settings,
                   QObject *parent = nullptr);
    ~AppcastUpdater() override;

    QCoro::Task<> setFeedUrl(QUrl url) override;
    QCoro::Task<> checkForUpdates(bool inBackground) override;
    QCoro::Task<> setScheduledCheckInterval(int seconds) override;
    UpdateDelivery *delivery() override { return m_delivery.get(); }
    void setDelivery(std::unique_ptr<UpdateDelivery> delivery);

    bool isChecking() const { return m_checking; }
    QUrl feedUrl() const { return m_feedUrl; }
    std::chrono::milliseconds scheduledInterval() const;

private:
    void startCheck();
    void scheduleNext();
    static QCoro::Task<> runCheck(QPointer<AppcastUpdater> self, QUrl url);

    QNetworkAccessManager &m_network;
    TimerSource &m_timers;
    Settings m_settings;
    QUrl m_feedUrl;
    std::unique_ptr<AppTimer> m_schedule;
    std::unique_ptr<UpdateDelivery> m_delivery;
    std::chrono::milliseconds m_interval{0};
    bool m_checking = false;
};

} // namespace corvane
