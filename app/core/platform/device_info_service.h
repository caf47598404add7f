#pragma once

#include <QString>
#include <QCoroTask>

namespace corvane {

// Facts the host knows about this computer.
struct HostDeviceFacts {
    QString computerName;
    QString model;
    QString systemGuid;
    QString osRelease;
    bool operator==(const HostDeviceFacts &) const = default;
};

class DeviceInfoService {
public:
    virtual ~DeviceInfoService() = default;
    virtual QCoro::Task<HostDeviceFacts> deviceFacts() = 0;
};

} // namespace corvane
