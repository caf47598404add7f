#include "desktop_url_launcher.h"

#include "core/logging/log_categories.h"

#include <QDesktopServices>

namespace corvane::host {

QCoro::Task<bool> DesktopUrlLauncher::launch(QUrl url) {
    if (!isLaunchable(url)) {
        qCWarning(lcPlatform, "Refused to open an address that is not http or https");
        co_return false;
    }
    co_return QDesktopServices::openUrl(url);
}

} // namespace corvane::host
