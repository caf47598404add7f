#pragma once

#include "domain/device/device.h"

#include <QCoroTask>
#include <QList>
#include <optional>

namespace corvane {

// The signed-in employee's registered devices.
class DeviceRepository {
public:
    virtual ~DeviceRepository() = default;
    // Asks the backend anew on every call, in the backend's order. Failures are AppExceptions.
    virtual QCoro::Task<QList<Device>> fetchDevices() = 0;
    // The serial number this computer signs in with, or nothing when it cannot be read; never fails.
    virtual QCoro::Task<std::optional<QString>> thisComputerSerialNumber() { co_return std::nullopt; }
};

} // namespace corvane
