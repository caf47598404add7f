/*
 * Builds the location Protocol once, on first call, as a function-local static.
 */
#include "protocol.h"

namespace corvane::backend::location {

const Protocol &Protocol::instance() {
    static const Protocol protocol;
    return protocol;
}

} // namespace corvane::backend::location
