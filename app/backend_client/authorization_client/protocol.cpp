/*
 * Provides the single authorization Protocol, created on first use as a function-local static.
 */
#include "protocol.h"

namespace corvane::backend::authorization {

const Protocol &Protocol::instance() {
    static const Protocol protocol;
    return protocol;
}

} // namespace corvane::backend::authorization
