/*
 * Defines the devices module's endpoints. myDevices calls its endpoint by name with an empty JSON
 * object as arguments and decodes a list of UserDevice. The Caller registers both endpoints with
 * its base.
 */
#include "backend_client/devices_client/caller.h"

#include "backend_client/devices_client/protocol.h"

namespace corvane::backend::devices {

QCoro::Task<QList<UserDevice>> EndpointMyDevices::call() {
    Json arguments = Json::object();
    return client().callEndpoint<QList<UserDevice>, Protocol>(name(), QStringLiteral("call"),
                                                              std::move(arguments));
}

Caller::Caller(EndpointClient &client) : ModuleCallerBase(client), deviceStatus(*this), myDevices(*this) {
    addEndpoint(deviceStatus);
    addEndpoint(myDevices);
}

} // namespace corvane::backend::devices
