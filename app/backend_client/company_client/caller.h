#pragma once

#include "backend_client/transport/endpoint_client.h"

namespace corvane::backend::company {

// The endpoints of the company module.
class Caller final : public ModuleCallerBase {
public:
    explicit Caller(EndpointClient &client);
};

} // namespace corvane::backend::company
