/*
 * Declares the employee module's endpoints, each an EndpointBase bound to the caller under its
 * qualified name, and the Caller that owns them as members. Only me has a typed call, which
 * returns a User task. The endpoints live exactly as long as their Caller, whose table points at
 * them.
 */
#pragma once

#include "backend_client/employee_client/user.h"
#include "backend_client/transport/endpoint_client.h"

namespace corvane::backend::employee {

class EndpointCreateEmployeeTesting final : public EndpointBase {
public:
    explicit EndpointCreateEmployeeTesting(ModuleCallerBase &caller)
        : EndpointBase(caller, QStringLiteral("employee.createEmployeeTesting")) {}
};

class EndpointMe final : public EndpointBase {
public:
    explicit EndpointMe(ModuleCallerBase &caller) : EndpointBase(caller, QStringLiteral("employee.me")) {}
    QCoro::Task<User> call();
};

// The endpoints of the employee module.
class Caller final : public ModuleCallerBase {
public:
    explicit Caller(EndpointClient &client);

    EndpointCreateEmployeeTesting createEmployeeTesting;
    EndpointMe me;
};

} // namespace corvane::backend::employee
