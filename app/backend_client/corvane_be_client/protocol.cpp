/*
 * Holds the one Protocol instance, a function-local static built on first use, and decodes
 * class-name envelopes. Both text overloads parse JSON and hand it to decodeEnvelope, which
 * rejects anything but an object before deserializing.
 */
#include "protocol.h"

namespace corvane::backend {

const Protocol &Protocol::instance() {
    static const Protocol protocol;
    return protocol;
}

ProtocolValue Protocol::decodeEnvelope(Json envelope) {
    if (!envelope.is_object())
        throw JsonDecodeError(QStringLiteral("Expected a JSON object, got %1").arg(json::kindOf(envelope)));
    return instance().deserializeByClassName(std::move(envelope));
}

ProtocolValue Protocol::decodeWithType(const QString &text) {
    return decodeEnvelope(json::parse(text));
}

ProtocolValue Protocol::decodeWithType(QByteArrayView utf8) {
    return decodeEnvelope(json::parse(utf8));
}

} // namespace corvane::backend
