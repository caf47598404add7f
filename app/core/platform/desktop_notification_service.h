#pragma once

#include <QString>
#include <QCoroTask>

namespace corvane {

// The platform's desktop notifications. initialize() announces the application by name; a platform
// without a notification facility completes it quietly.
class DesktopNotificationService {
public:
    virtual ~DesktopNotificationService() = default;
    virtual QCoro::Task<> initialize(QString applicationName) = 0;
    virtual QCoro::Task<> show(QString title, QString body) = 0;
};

} // namespace corvane
