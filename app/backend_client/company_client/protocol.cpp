/*
 * Provides the single company Protocol, created on first use as a function-local static.
 */
#include "protocol.h"

namespace corvane::backend::company {

const Protocol &Protocol::instance() {
    static const Protocol protocol;
    return protocol;
}

} // namespace corvane::backend::company
