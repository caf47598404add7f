#pragma once

#include <QString>
#include <QCoroTask>

namespace corvane {

struct AppInfo {
    QString appName;
    QString version;
    QString buildNumber;
    bool operator==(const AppInfo &) const = default;
};

// Name, version and build number of the running application.
class AppInfoService {
public:
    virtual ~AppInfoService() = default;
    virtual QCoro::Task<AppInfo> appInfo() = 0;
};

} // namespace corvane
