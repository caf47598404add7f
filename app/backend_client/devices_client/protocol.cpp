/*
 * Builds the devices Protocol once, on first call, as a function-local static.
 */
#include "protocol.h"

namespace corvane::backend::devices {

const Protocol &Protocol::instance() {
    static const Protocol protocol;
    return protocol;
}

} // namespace corvane::backend::devices
