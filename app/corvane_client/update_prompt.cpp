/*
 * Drives the update dialog's stages. offer moves Hidden to Offered, and update starts an
 * UpdateDelivery run whose stage signals are mirrored as Downloading, Checking and Installing. The
 * run's outcome then lands in RestartOffered, OpenedInDesktop, Offered or Failed. A prompt without
 * an installing delivery takes download instead, which opens the release address in the browser
 * and hides the dialog. Byte counts go out through their own signal, progressChanged, apart from
 * changed. dismiss records put-off versions and a pending restart, which offer then checks.
 */
#include "update_prompt.h"

#include "core/async/detached_task.h"
#include "core/config/url_policy.h"
#include "core/logging/log_categories.h"
#include "core/platform/url_launcher.h"
#include "core/updater/update_delivery.h"

namespace corvane {

UpdatePrompt::UpdatePrompt(Updater *updater, std::shared_ptr<UrlLauncher> launcher, QString currentVersion,
                           QString currentBuild, QObject *parent)
    : QObject(parent), m_launcher(std::move(launcher)), m_currentVersion(std::move(currentVersion)),
      m_currentBuild(std::move(currentBuild)) {
    // With no updater, nothing is connected and m_delivery stays null, so the prompt stays Hidden
    // and installs() is false.
    if (!updater)
        return;
    connect(updater, &Updater::updateAvailable, this, &UpdatePrompt::offer);
    // A null delivery leaves update() on the browser-download path.
    m_delivery = updater->delivery();
    if (m_delivery) {
        connect(m_delivery, &UpdateDelivery::progress, this, [this](qint64 received, qint64 total) {
            m_received = received;
            m_total = total;
            // Sent on every chunk, whatever the stage.
            Q_EMIT progressChanged();
        });
        connect(m_delivery, &UpdateDelivery::stageChanged, this, [this](UpdateDelivery::Stage stage) {
            switch (stage) {
            case UpdateDelivery::Stage::downloading:
                setStage(Stage::Downloading);
                break;
            case UpdateDelivery::Stage::checking:
                setStage(Stage::Checking);
                break;
            case UpdateDelivery::Stage::installing:
                setStage(Stage::Installing);
                break;
            case UpdateDelivery::Stage::idle:
                break; // the outcome decides what comes next
            }
        });
    }
}

namespace {

QString withBuild(const QString &version, const QString &build) {
    // E.g. ("1.0.0", "2") gives "1.0.0 (2)"; an empty build gives just "1.0.0".
    return build.isEmpty() ? version : QStringLiteral("%1 (%2)").arg(version, build);
}

} // namespace

QString UpdatePrompt::version() const {
    if (!m_release)
        return {};
    // E.g. running 1.0.0 build 1 with a release of shortVersionString 1.0.0 and version 2 shows
    // "1.0.0 (2)". The release's version field serves as its build. With no current build, both
    // sides show the plain version.
    if (m_release->shortVersionString == m_currentVersion && !m_currentBuild.isEmpty())
        return withBuild(m_release->shortVersionString, m_release->version);
    return m_release->shortVersionString;
}

QString UpdatePrompt::currentVersion() const {
    // Same condition as in version(), so the two strings gain their builds together or not at all.
    if (m_release && m_release->shortVersionString == m_currentVersion)
        return withBuild(m_currentVersion, m_currentBuild);
    return m_currentVersion;
}

bool UpdatePrompt::installs() const {
    return m_delivery && m_delivery->installsUpdates();
}

void UpdatePrompt::setStage(Stage stage) {
    // Emits only on a real change. fail() sets the stage itself, so a new failure key is announced
    // even when the stage is already Failed.
    if (m_stage == stage)
        return;
    m_stage = stage;
    Q_EMIT changed();
}

void UpdatePrompt::fail(QString key) {
    m_failure = std::move(key);
    m_stage = Stage::Failed;
    Q_EMIT changed();
}

void UpdatePrompt::offer(const UpdateRelease &release) {
    // Whatever is under way, or waits for a restart, is not replaced by a newer offer.
    if ((m_stage != Stage::Hidden && m_stage != Stage::Offered) || m_awaitingRestart)
        return;
    // Critical releases bypass the dismissed set, so they come back after "Later".
    if (!release.critical && m_dismissed.contains(release.version))
        return;
    // An offer of the version already shown would only emit changed again.
    if (m_release && m_release->version == release.version)
        return;
    // Whatever the updater, a download that others on the way could swap is never offered.
    if (!isSecureOrLoopback(release.downloadUrl)) {
        qCWarning(lcUpdater, "Release %s is not offered: its download address is not https",
                  qUtf8Printable(release.version.left(40)));
        return;
    }
    m_release = release;
    // A fresh offer drops the message left by an earlier failure.
    m_failure.clear();
    m_stage = Stage::Offered;
    Q_EMIT changed();
}

void UpdatePrompt::update() {
    if (m_stage != Stage::Offered || !m_release)
        return;
    if (!installs()) {
        download();
        return;
    }
    m_received = 0;
    // The release's advertised length gives the bar a total before the first progress signal
    // arrives.
    m_total = m_release->length;
    Q_EMIT progressChanged();
    setStage(Stage::Downloading);
    // The QPointer lets the coroutine notice if the prompt is destroyed; the release is copied
    // into the call, so later resets of m_release do not affect the running delivery.
    runDetached(runUpdate(QPointer<UpdatePrompt>(this), m_delivery, *m_release), lcUpdater(),
                QStringLiteral("Updating the client"));
}

QCoro::Task<> UpdatePrompt::runUpdate(QPointer<UpdatePrompt> self, QPointer<UpdateDelivery> delivery,
                                      UpdateRelease release) {
    const UpdateDelivery::Outcome outcome = co_await delivery->deliver(std::move(release));
    // The prompt may have been destroyed while the delivery ran; then there is nothing to update.
    if (!self)
        co_return;
    switch (outcome) {
    case UpdateDelivery::Outcome::installed:
        self->setStage(Stage::RestartOffered);
        break;
    case UpdateDelivery::Outcome::openedInDesktop:
        self->setStage(Stage::OpenedInDesktop);
        break;
    case UpdateDelivery::Outcome::cancelled:
        // Back to the offer: the user may still take it, or put it off.
        self->setStage(Stage::Offered);
        break;
    case UpdateDelivery::Outcome::unverified:
        self->fail(QStringLiteral("updater.unverified"));
        break;
    case UpdateDelivery::Outcome::downloadFailed:
        self->fail(QStringLiteral("updater.downloadFailed"));
        break;
    case UpdateDelivery::Outcome::installFailed:
        self->fail(QStringLiteral("updater.installFailed"));
        break;
    }
}

void UpdatePrompt::download() {
    if (m_stage != Stage::Offered || !m_release)
        return;
    // Copied first, because m_release is reset below.
    const QUrl url = m_release->downloadUrl;
    // Even when nothing can be opened, the offer is dropped and the dialog hides.
    if (!m_launcher || !UrlLauncher::isLaunchable(url)) {
        qCWarning(lcUpdater, "The download address of the update cannot be opened");
    } else {
        m_launcher->launch(url);
    }
    // Not added to m_dismissed, so a later check can offer the same version again.
    m_release.reset();
    setStage(Stage::Hidden);
}

void UpdatePrompt::cancel() {
    // Only an active download is cancelled. The run's cancelled outcome then brings the stage back
    // to Offered through runUpdate.
    if (m_stage == Stage::Downloading && m_delivery)
        m_delivery->cancel();
}

void UpdatePrompt::restart() {
    if (m_stage != Stage::RestartOffered || !m_delivery)
        return;
    // A restart that cannot start leaves the dialog in Failed with its own message.
    if (!m_delivery->restart())
        fail(QStringLiteral("updater.restartFailed"));
}

void UpdatePrompt::dismiss() {
    switch (m_stage) {
    case Stage::Downloading:
    case Stage::Checking:
    case Stage::Installing:
        return; // under way: only "Cancel" stops a download
    case Stage::Offered:
        // Only non-critical releases stay away, since offer skips the dismissed set for critical
        // ones.
        if (m_release)
            m_dismissed.insert(m_release->version);
        break;
    case Stage::RestartOffered:
        // The new program starts next time; until then there is nothing newer to offer.
        m_awaitingRestart = true;
        break;
    case Stage::Hidden:
    case Stage::OpenedInDesktop:
    case Stage::Failed:
        break;
    }
    // Every stage that gets here drops the release and hides the dialog.
    m_release.reset();
    setStage(Stage::Hidden);
}

} // namespace corvane
