/*
 * Holds the non-template parts of protocol decoding. It raises a held error value, builds the
 * decode-failure messages, splits a class-name envelope into its name and data, and decodes a
 * primitive named by its envelope name. Module protocols reach these after their own and dependent
 * types have not matched.
 */
#include "protocol_serializer.h"

namespace corvane::backend {

void ProtocolValue::raise() const {
    // Only a value built from a ProtocolException subtype holds a raise function, so any other
    // value fails with its type name.
    if (!m_raise)
        throw CorvaneError(QStringLiteral("%1 is not an error object").arg(m_typeName));
    m_raise();
    // m_raise always throws a copy of the held object, so control never comes back here.
    Q_UNREACHABLE();
}

JsonDecodeError ProtocolSerializer::noDeserializationFor(const QString &typeName) {
    return JsonDecodeError(QStringLiteral("No deserialization found for type ") + typeName);
}

JsonDecodeError ProtocolSerializer::noDeserializationForName(const QString &className) {
    return JsonDecodeError(QStringLiteral("No deserialization found for type named ") + className);
}

QString ProtocolSerializer::envelopeClassName(const Json &envelope) {
    if (!envelope.is_object())
        throw JsonDecodeError(
            QStringLiteral("A class-name envelope must be an object, got %1").arg(json::kindOf(envelope)));
    const auto it = envelope.find("className");
    if (it == envelope.end() || !it->is_string())
        throw JsonDecodeError(QStringLiteral("A class-name envelope needs a \"className\" text"));
    return json::toQString(it->get_ref<const std::string &>());
}

const Json &ProtocolSerializer::envelopeData(const Json &envelope) {
    // A static null keeps the returned reference valid after the call when "data" is missing.
    static const Json null;
    // Callers read the class name first, and that step has already rejected envelopes that are not
    // objects.
    const auto it = envelope.find("data");
    return it == envelope.end() ? null : *it;
}

namespace {
template <typename T>
ProtocolValue primitive(const Json &data) {
    return ProtocolValue::of(json::decode<T>(data), protocolTypeName<T>());
}
} // namespace

// Example: className "int" with data 5 gives a qint64 value named "int", while a name that matches
// none of these, such as "Foo", throws the type-named failure.
ProtocolValue ProtocolSerializer::deserializePrimitiveByName(const QString &className, const Json &data) {
    if (className == QLatin1String("int"))
        return primitive<qint64>(data);
    if (className == QLatin1String("double"))
        return primitive<double>(data);
    if (className == QLatin1String("String"))
        return primitive<QString>(data);
    if (className == QLatin1String("bool"))
        return primitive<bool>(data);
    if (className == QLatin1String("DateTime"))
        return primitive<Timestamp>(data);
    if (className == QLatin1String("ByteData"))
        return primitive<QByteArray>(data);
    if (className == QLatin1String("Duration"))
        return primitive<std::chrono::milliseconds>(data);
    if (className == QLatin1String("UuidValue"))
        return primitive<QUuid>(data);
    throw noDeserializationForName(className);
}

} // namespace corvane::backend
