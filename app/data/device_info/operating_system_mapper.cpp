#include "operating_system_mapper.h"

namespace corvane {

namespace {

// Mapping by index is only right while both enumerations list the same names in the same order.
constexpr bool sameValues() {
    constexpr auto core = enumInfo<OperatingSystem>().values;
    constexpr auto wire = enumInfo<backend::devices::OperatingSystem>().values;
    if (core.size() != wire.size())
        return false;
    for (std::size_t i = 0; i < core.size(); ++i) {
        if (core[i] != wire[i])
            return false;
    }
    return true;
}
static_assert(sameValues(), "core and protocol OperatingSystem must list the same values in the same order");

} // namespace

backend::devices::OperatingSystem OperatingSystemMapper::toEntity(OperatingSystem system) {
    return *enumFromIndex<backend::devices::OperatingSystem>(enumIndex(system));
}

OperatingSystem OperatingSystemMapper::fromEntity(backend::devices::OperatingSystem system) {
    return *enumFromIndex<OperatingSystem>(enumIndex(system));
}

} // namespace corvane
