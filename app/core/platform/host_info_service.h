#pragma once

#include <QCoroTask>
#include <QString>

namespace corvane {

// Facts the host knows about this computer.
struct HostDeviceFacts {
    QString computerName;
    QString model;
    QString systemGuid; // empty when the host has none
    QString osRelease;
    bool operator==(const HostDeviceFacts &) const = default;
};

// What the host can tell about the computer it runs on; the serial number is not among it (the
// host answers that on its own channel).
class HostInfoService {
public:
    virtual ~HostInfoService() = default;
    virtual QCoro::Task<HostDeviceFacts> deviceFacts() = 0;
};

} // namespace corvane
