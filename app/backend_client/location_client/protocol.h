/*
 * Declares the location module's decoder, which depends on no other module. City, Country,
 * Location and lists of each decode directly; anything else decodes only as a primitive. Its
 * prefix lets dependent protocols route "location." envelopes here.
 */
#pragma once

#include "backend_client/location_client/city.h"
#include "backend_client/location_client/country.h"
#include "backend_client/location_client/location.h"
#include "backend_client/protocol/protocol_serializer.h"

namespace corvane::backend::location {

// Typed and class-name decoding of the location module.
class Protocol final : public ModuleProtocol<Protocol, TypeList<City, Country, Location>,
                                             TypeList<QList<City>, QList<Country>, QList<Location>>> {
public:
    static constexpr std::string_view prefix = "location.";
    static const Protocol &instance();

private:
    Protocol() = default;
};

} // namespace corvane::backend::location
