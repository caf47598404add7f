/*
 * The me endpoint sends an empty argument object with method "call" and decodes the answer as a
 * User through the employee protocol.
 */
#include "backend_client/employee_client/caller.h"

#include "backend_client/employee_client/protocol.h"

namespace corvane::backend::employee {

QCoro::Task<User> EndpointMe::call() {
    Json arguments = Json::object();
    return client().callEndpoint<User, Protocol>(name(), QStringLiteral("call"), std::move(arguments));
}

// Members are constructed before this body runs, so addEndpoint stores the addresses of finished
// endpoint objects, keyed by their names.
Caller::Caller(EndpointClient &client) : ModuleCallerBase(client), createEmployeeTesting(*this), me(*this) {
    addEndpoint(createEmployeeTesting);
    addEndpoint(me);
}

} // namespace corvane::backend::employee
