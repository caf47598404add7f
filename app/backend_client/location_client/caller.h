/*
 * Declares the location module's three endpoints, each bound to the caller under a "location."
 * qualified name, and the Caller that owns them as members. None of them declares a typed call.
 * Members are initialized in declaration order, which matches the constructor's initializer list.
 */
#pragma once

#include "backend_client/transport/endpoint_client.h"

namespace corvane::backend::location {

class EndpointUniqueCity final : public EndpointBase {
public:
    explicit EndpointUniqueCity(ModuleCallerBase &caller)
        : EndpointBase(caller, QStringLiteral("location.uniqueCity")) {}
};

class EndpointUniqueCountry final : public EndpointBase {
public:
    explicit EndpointUniqueCountry(ModuleCallerBase &caller)
        : EndpointBase(caller, QStringLiteral("location.uniqueCountry")) {}
};

class EndpointUniqueLocation final : public EndpointBase {
public:
    explicit EndpointUniqueLocation(ModuleCallerBase &caller)
        : EndpointBase(caller, QStringLiteral("location.uniqueLocation")) {}
};

// The endpoints of the location module.
class Caller final : public ModuleCallerBase {
public:
    explicit Caller(EndpointClient &client);

    EndpointUniqueCity uniqueCity;
    EndpointUniqueCountry uniqueCountry;
    EndpointUniqueLocation uniqueLocation;
};

} // namespace corvane::backend::location
