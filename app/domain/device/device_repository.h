#pragma once

#include "domain/device/device.h"

#include <QCoroTask>
#include <QList>

namespace corvane {

// The signed-in employee's registered devices.
class DeviceRepository {
public:
    virtual ~DeviceRepository() = default;
    // Asks the backend anew on every call, in the backend's order. Failures are AppExceptions.
    virtual QCoro::Task<QList<Device>> fetchDevices() = 0;
};

} // namespace corvane
