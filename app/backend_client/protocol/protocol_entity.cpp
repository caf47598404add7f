/*
 * Gives protocol errors a what() text: their JSON text, built once and cached.
 */
#include "protocol_entity.h"

namespace corvane::backend {

const char *ProtocolException::what() const noexcept {
    try {
        if (m_what.isEmpty())
            m_what = toString().toUtf8();
        return m_what.constData();
    } catch (...) {
        return "ProtocolException";
    }
}

} // namespace corvane::backend
