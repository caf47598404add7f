/*
 * Builds the company module's caller; this constructor registers no endpoints.
 */
#include "backend_client/company_client/caller.h"

namespace corvane::backend::company {

Caller::Caller(EndpointClient &client) : ModuleCallerBase(client) {}

} // namespace corvane::backend::company
