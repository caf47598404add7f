/*
 * Registers the three location endpoints in the caller's name-keyed table. The members already
 * exist when the body runs, so the stored addresses stay valid while the caller lives.
 */
#include "backend_client/location_client/caller.h"

namespace corvane::backend::location {

Caller::Caller(EndpointClient &client)
    : ModuleCallerBase(client), uniqueCity(*this), uniqueCountry(*this), uniqueLocation(*this) {
    addEndpoint(uniqueCity);
    addEndpoint(uniqueCountry);
    addEndpoint(uniqueLocation);
}

} // namespace corvane::backend::location
