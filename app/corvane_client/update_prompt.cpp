#include "update_prompt.h"

#include "core/config/url_policy.h"
#include "core/logging/log_categories.h"
#include "core/platform/url_launcher.h"

namespace corvane {

UpdatePrompt::UpdatePrompt(Updater *updater, std::shared_ptr<UrlLauncher> launcher, QString currentVersion,
                           QObject *parent)
    : QObject(parent), m_launcher(std::move(launcher)), m_currentVersion(std::move(currentVersion)) {
    if (updater)
        connect(updater, &Updater::updateAvailable, this, &UpdatePrompt::offer);
}

void UpdatePrompt::offer(const UpdateRelease &release) {
    if (m_dismissed.contains(release.version) || (m_release && m_release->version == release.version))
        return;
    // Whatever the updater, a download that others on the way could swap is never offered.
    if (!isSecureOrLoopback(release.downloadUrl)) {
        qCWarning(lcUpdater, "Release %s is not offered: its download address is not https",
                  qUtf8Printable(release.version.left(40)));
        return;
    }
    m_release = release;
    Q_EMIT changed();
}

void UpdatePrompt::download() {
    if (!m_release)
        return;
    const QUrl url = m_release->downloadUrl;
    if (!m_launcher || !UrlLauncher::isLaunchable(url)) {
        qCWarning(lcUpdater, "The download address of the update cannot be opened");
    } else {
        m_launcher->launch(url);
    }
    m_release.reset();
    Q_EMIT changed();
}

void UpdatePrompt::dismiss() {
    if (!m_release)
        return;
    m_dismissed.insert(m_release->version);
    m_release.reset();
    Q_EMIT changed();
}

} // namespace corvane
