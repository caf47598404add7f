#include "caller.h"

namespace corvane::backend::company {

Caller::Caller(EndpointClient &client) : ModuleCallerBase(client) {}

} // namespace corvane::backend::company
