/*
 * Declares the devices module: two endpoints named devices.deviceStatus and devices.myDevices,
 * each bound to the Caller that owns it, which holds them as members. They are built after
 * ModuleCallerBase, so each gets an already built caller. deviceStatus declares no call of its
 * own.
 */
#pragma once

#include "backend_client/devices_client/user_device.h"
#include "backend_client/transport/endpoint_client.h"

namespace corvane::backend::devices {

class EndpointDeviceStatus final : public EndpointBase {
public:
    explicit EndpointDeviceStatus(ModuleCallerBase &caller)
        : EndpointBase(caller, QStringLiteral("devices.deviceStatus")) {}
};

class EndpointMyDevices final : public EndpointBase {
public:
    explicit EndpointMyDevices(ModuleCallerBase &caller)
        : EndpointBase(caller, QStringLiteral("devices.myDevices")) {}
    QCoro::Task<QList<UserDevice>> call();
};

// The endpoints of the devices module.
class Caller final : public ModuleCallerBase {
public:
    explicit Caller(EndpointClient &client);

    EndpointDeviceStatus deviceStatus;
    EndpointMyDevices myDevices;
};

} // namespace corvane::backend::devices
