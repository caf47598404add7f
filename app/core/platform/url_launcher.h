#pragma once

#include <QCoroTask>
#include <QString>
#include <QUrl>

namespace corvane {

// Opens a web address in the default browser. Only http and https addresses are opened.
class UrlLauncher {
public:
    virtual ~UrlLauncher() = default;
    virtual QCoro::Task<bool> launch(QUrl url) = 0;

    // A folder of this user's that nobody else may enter and whose files the browser can read: there the
    // client leaves a page that sends the browser on to an address too secret for a command line, which
    // every local user can read. Empty when there is none.
    virtual QString pageFolder() const { return {}; }
    // Opens such a page (a file:// address in pageFolder()) in the default browser.
    virtual QCoro::Task<bool> launchPage(QUrl /*page*/) { co_return false; }

    static bool isLaunchable(const QUrl &url) {
        const QString scheme = url.scheme();
        return url.isValid() && !url.host().isEmpty() &&
               (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
    }
};

} // namespace corvane
