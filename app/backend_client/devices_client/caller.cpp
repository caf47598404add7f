#include "caller.h"

namespace corvane::backend::devices {

QCoro::Task<QList<UserDevice>> EndpointMyDevices::call() {
    Json arguments = Json::object();
    return client().callEndpoint<QList<UserDevice>>(name(), QStringLiteral("call"), std::move(arguments));
}

Caller::Caller(EndpointClient &client) : ModuleCallerBase(client), deviceStatus(*this), myDevices(*this) {
    addEndpoint(deviceStatus);
    addEndpoint(myDevices);
}

} // namespace corvane::backend::devices
