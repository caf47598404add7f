#pragma once

#include "core/utils/every_is_null.h"
#include "core/utils/record.h"

namespace corvane {

// Where the backend places the device's public address; any of the three may be unknown.
class Location final {
    CORVANE_RECORD(Location, (std::optional<QString>, city), (std::optional<QString>, country),
                   (std::optional<QString>, countryCode))

public:
    // Neither a city nor a country name to show; a country code alone still picks a flag.
    bool isUndefined() const { return EveryIsNull::everyNull({city(), country()}); }
};

} // namespace corvane
