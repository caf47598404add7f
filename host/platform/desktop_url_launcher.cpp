/*
 * Opens web addresses and the client's own pages with the desktop's default handler, refusing
 * anything outside what each method allows and logging the refusal.
 */
#include "desktop_url_launcher.h"

#include "core/logging/log_categories.h"
#include "host/single_instance.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace corvane::host {

QCoro::Task<bool> DesktopUrlLauncher::launch(QUrl url) {
    if (!isLaunchable(url)) {
        qCWarning(lcPlatform, "Refused to open an address that is not http or https");
        co_return false;
    }
    co_return QDesktopServices::openUrl(url);
}

QString DesktopUrlLauncher::pageFolder() const {
    const QString runtime =
        SingleInstance::runtimeFolder(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    // An empty runtime folder gives an empty page folder, and launchPage then refuses every page.
    return runtime.isEmpty() ? QString() : QDir(runtime).filePath(QStringLiteral("corvane-pages"));
}

QCoro::Task<bool> DesktopUrlLauncher::launchPage(QUrl page) {
    // Only a page of the client's own folder: any other file could be a program for the desktop to run.
    const QString folder = pageFolder();
    // The file's folder must equal the page folder exactly, so a page in a subfolder is refused as
    // well; both sides go through absolutePath so that a relative form still compares equal.
    if (!page.isLocalFile() || folder.isEmpty() ||
        QFileInfo(page.toLocalFile()).absolutePath() != QDir(folder).absolutePath()) {
        qCWarning(lcPlatform, "Refused to open a file that is not a page of the client");
        co_return false;
    }
    co_return QDesktopServices::openUrl(page);
}

} // namespace corvane::host
