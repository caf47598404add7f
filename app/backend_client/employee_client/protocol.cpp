/*
 * Builds the employee Protocol once, on first call, as a function-local static.
 */
#include "protocol.h"

namespace corvane::backend::employee {

const Protocol &Protocol::instance() {
    static const Protocol protocol;
    return protocol;
}

} // namespace corvane::backend::employee
