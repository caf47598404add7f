#pragma once

#include "domain/device/device.h"

#include <QCoroTask>
#include <QList>

namespace corvane {

// The signed-in employee's devices as the backend knows them.
class DeviceProvider {
public:
    virtual ~DeviceProvider() = default;
    // Failures are the backend's AppExceptions.
    virtual QCoro::Task<QList<Device>> fetchDevices() = 0;
};

} // namespace corvane
