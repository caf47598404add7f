#pragma once

#include <QCoroTask>
#include <QString>

namespace corvane {

// Facts the host knows about this computer.
struct HostDeviceFacts {
    QString computerName;
    QString model;
    QString systemGuid;
    QString osRelease;
};

class HostInfoService {
public:
    virtual ~HostInfoService() = default;
    virtual QCoro::Task<HostDeviceFacts> deviceFacts() = 0;
};

} // namespace corvane
