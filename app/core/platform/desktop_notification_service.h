#pragma once

#include <QString>
#include <QCoroTask>

namespace corvane {

class DesktopNotificationService {
public:
    virtual ~DesktopNotificationService() = default;
    virtual QCoro::Task<> initialize() = 0;
    virtual QCoro::Task<> show(QString title, QString body) = 0;
};

} // namespace corvane
