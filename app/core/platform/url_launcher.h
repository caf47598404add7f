#pragma once

#include <QUrl>
#include <QCoroTask>

namespace corvane {

// Opens a web address in the default browser. Only http and https addresses are opened.
class UrlLauncher {
public:
    virtual ~UrlLauncher() = default;
    virtual QCoro::Task<bool> launch(QUrl url) = 0;

    static bool isLaunchable(const QUrl &url) {
        const QString scheme = url.scheme();
        return url.isValid() && !url.host().isEmpty() &&
               (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
    }
};

} // namespace corvane
