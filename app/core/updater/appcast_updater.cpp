/*
 * Checks an appcast feed over HTTP and announces the newest release this installation may take.
 * The constructor fixes the rollout group and wires a single-shot timer whose timeout first
 * re-arms the timer through scheduleNext and then calls startCheck, so scheduled checks repeat for
 * as long as an interval is set. startCheck refuses overlapping checks and an unset feed, sets
 * m_checking and starts the static coroutine runCheck, which reaches the updater only through a
 * QPointer. runCheck fetches the feed under a timeout and a size cap, parses it, picks a release
 * with chooseRelease, emits updateAvailable for it and ends with checkFinished.
 */
#include "appcast_updater.h"

#include "core/logging/log_categories.h"
#include "core/updater/appcast.h"
#include "core/updater/rollout_group.h"
#include "core/updater/update_delivery.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <algorithm>

namespace corvane {

AppcastUpdater::AppcastUpdater(QNetworkAccessManager &network, TimerSource &timers, Settings settings,
                               QObject *parent)
    : Updater(parent), m_network(network), m_timers(timers), m_settings(std::move(settings)),
      m_schedule(m_timers.createTimer()) {
    // A stored group replaces whatever rolloutGroup the settings carried; without a store, the
    // value given in the settings stays.
    if (m_settings.rolloutStore)
        m_settings.rolloutGroup = rolloutGroupOf(*m_settings.rolloutStore);
    m_schedule->setSingleShot(true);
    // The timer is re-armed before the check starts, so the next check counts from this timeout
    // and not from the end of the check, and it is re-armed even when startCheck skips the check.
    connect(m_schedule.get(), &AppTimer::timeout, this, [this] {
        scheduleNext();
        startCheck();
    });
}

QString AppcastUpdater::thisPlatform() {
#ifdef Q_OS_MACOS
    return QStringLiteral("macos");
#else
    return QStringLiteral("linux");
#endif
}

double AppcastUpdater::defaultRandom() {
    return QRandomGenerator::global()->generateDouble();
}

AppcastUpdater::~AppcastUpdater() = default;

void AppcastUpdater::setDelivery(std::unique_ptr<UpdateDelivery> delivery) {
    m_delivery = std::move(delivery);
}

QCoro::Task<> AppcastUpdater::setFeedUrl(QUrl url) {
    m_feedUrl = std::move(url);
    co_return;
}

QCoro::Task<> AppcastUpdater::checkForUpdates(bool inBackground) {
    Q_UNUSED(inBackground) // both kinds run off the caller's path; only a found release is shown
    startCheck();
    co_return;
}

QCoro::Task<> AppcastUpdater::setScheduledCheckInterval(int seconds) {
    // Negative seconds count as zero, which stops scheduled checks; a positive value restarts the
    // timer from now and replaces any pending timeout.
    m_interval = std::chrono::seconds(std::max(seconds, 0));
    if (m_interval.count() == 0) {
        m_schedule->stop();
        co_return;
    }
    scheduleNext();
    co_return;
}

std::chrono::milliseconds AppcastUpdater::scheduledInterval() const {
    // An interval that was set but then turned off reads as zero, because only a running timer
    // counts.
    return m_schedule->isActive() ? m_interval : std::chrono::milliseconds(0);
}

void AppcastUpdater::scheduleNext() {
    // Example: an interval of 3,600,000 ms with random() giving 0.5 makes early 0.05, so the timer
    // fires after 3,420,000 ms. Without a random function there is no jitter; values outside [0,
    // 1] are clamped, so no check comes before 90% of the interval.
    const double early = std::clamp(m_settings.random ? m_settings.random() : 0.0, 0.0, 1.0) * kSpread;
    m_schedule->start(std::chrono::milliseconds(qint64(double(m_interval.count()) * (1.0 - early))));
}

void AppcastUpdater::startCheck() {
    // A second request while a check runs is dropped, not queued; runCheck clears m_checking once
    // its reply has finished.
    if (m_checking) {
        qCDebug(lcUpdater, "An update check is already running");
        return;
    }
    if (!m_feedUrl.isValid() || m_feedUrl.isEmpty()) {
        qCWarning(lcUpdater, "No update feed is set; the check is skipped");
        return;
    }
    m_checking = true;
    // The task is started and not awaited; the QPointer lets the coroutine tell, after it resumes,
    // whether the updater was destroyed meanwhile.
    runCheck(QPointer<AppcastUpdater>(this), m_feedUrl);
}

QCoro::Task<> AppcastUpdater::runCheck(QPointer<AppcastUpdater> self, QUrl url) {
    QNetworkRequest request(url);
    // A zero or negative timeout falls back to the Settings default of 20 seconds.
    const auto timeout = self->m_settings.requestTimeout.count() > 0 ? self->m_settings.requestTimeout
                                                                     : Settings{}.requestTimeout;
    request.setTransferTimeout(int(timeout.count()));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // A cap of zero would abort every answer; it means "the default".
    const qint64 maxBytes =
        self->m_settings.maxFeedBytes > 0 ? self->m_settings.maxFeedBytes : Settings{}.maxFeedBytes;
    // The reply belongs to the network manager; a guarded pointer survives the manager going first.
    QPointer<QNetworkReply> reply = self->m_network.get(request);
    // The reply is the connection's context, so the handler goes away with it; the abort past the
    // cap leaves an error on the reply, which the error branch below logs.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [raw = reply.data(), maxBytes](qint64 received, qint64) {
                         if (received > maxBytes)
                             raw->abort();
                     });
    co_await reply.data();
    // If the updater or the reply was destroyed while waiting, nothing below runs, checkFinished
    // included.
    if (!self || !reply)
        co_return;
    // deleteLater defers deletion to the event loop, so the reply can still be read for the rest
    // of this function.
    reply->deleteLater();
    self->m_checking = false;

    // A transport error is judged first; only a reply without one is judged by its status, so any
    // answer other than 200 is a failed check.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError) {
        qCWarning(lcUpdater, "Update check failed: %s", qUtf8Printable(reply->errorString()));
    } else if (status != 200) {
        qCWarning(lcUpdater, "Update check failed: the feed answered HTTP %d", status);
    } else {
        try {
            const QList<UpdateRelease> releases = parseAppcast(reply->readAll());
            const auto newest =
                chooseRelease(releases, {.platform = self->m_settings.platform,
                                         .runningVersion = self->m_settings.runningVersion,
                                         .systemVersion = self->m_settings.systemVersion,
                                         .rolloutGroup = self->m_settings.rolloutGroup,
                                         .now = self->m_settings.clock ? self->m_settings.clock()
                                                                       : QDateTime::currentDateTimeUtc()});
            if (newest) {
                qCInfo(lcUpdater, "Update available: %s (%s)", qUtf8Printable(newest->shortVersionString),
                       qUtf8Printable(newest->version));
                Q_EMIT self->updateAvailable(*newest);
            } else {
                qCInfo(lcUpdater, "No newer release in the update feed");
            }
        } catch (const AppcastError &error) {
            qCWarning(lcUpdater, "Update check failed: %s", error.what());
        }
    }
    // Reached for every outcome above: network error, wrong status, a feed that is not one, a
    // release or none.
    Q_EMIT self->checkFinished();
}

} // namespace corvane
