#pragma once

#include "backend_client/protocol/protocol_entity.h"
#include "backend_client/protocol/protocol_value.h"

#include <QString>
#include <optional>
#include <string_view>

namespace corvane::backend {

// The name of a type as the backend knows it: the envelope names of primitives ("int", "String",
// "DateTime", ...), class and enum names, "T?" for optional and "List<T>" for lists.
template <typename T>
QString protocolTypeName() {
    if constexpr (json::IsOptional<T>::value) {
        return protocolTypeName<typename T::value_type>() + QLatin1Char('?');
    } else if constexpr (json::IsList<T>::value) {
        return QStringLiteral("List<") + protocolTypeName<typename T::value_type>() + QLatin1Char('>');
    } else if constexpr (json::IsMap<T>::value) {
        return QStringLiteral("Map<") + protocolTypeName<typename T::key_type>() + QStringLiteral(", ") +
               protocolTypeName<typename T::mapped_type>() + QLatin1Char('>');
    } else if constexpr (std::is_same_v<T, qint64>) {
        return QStringLiteral("int");
    } else if constexpr (std::is_same_v<T, double>) {
        return QStringLiteral("double");
    } else if constexpr (std::is_same_v<T, QString>) {
        return QStringLiteral("String");
    } else if constexpr (std::is_same_v<T, bool>) {
        return QStringLiteral("bool");
    } else if constexpr (std::is_same_v<T, Timestamp>) {
        return QStringLiteral("DateTime");
    } else if constexpr (std::is_same_v<T, QByteArray>) {
        return QStringLiteral("ByteData");
    } else if constexpr (std::is_same_v<T, std::chrono::milliseconds>) {
        return QStringLiteral("Duration");
    } else if constexpr (std::is_same_v<T, QUuid>) {
        return QStringLiteral("UuidValue");
    } else if constexpr (record::Record<T>) {
        return QLatin1String(T::recordName());
    } else if constexpr (IndexedEnum<T>) {
        return enumTypeName<T>();
    } else {
        return QString::fromLatin1(typeid(T).name());
    }
}

template <typename T>
struct StripOptional {
    using type = T;
};
template <typename T>
struct StripOptional<std::optional<T>> {
    using type = T;
};

template <typename T>
constexpr bool isPrimitiveValue =
    std::is_same_v<T, qint64> || std::is_same_v<T, double> || std::is_same_v<T, QString> ||
    std::is_same_v<T, bool> || std::is_same_v<T, Timestamp> || std::is_same_v<T, QByteArray> ||
    std::is_same_v<T, std::chrono::milliseconds> || std::is_same_v<T, QUuid>;

// A primitive type of the serializer, required or optional.
template <typename T>
constexpr bool isPrimitive = isPrimitiveValue<typename StripOptional<T>::type>;

template <typename... Ts>
struct TypeList {
    // T is one of the list, or an optional of one of it.
    template <typename T>
    static constexpr bool containsValue = (std::is_same_v<typename StripOptional<T>::type, Ts> || ...);
    template <typename T>
    static constexpr bool contains = (std::is_same_v<T, Ts> || ...);
};

// Common to every module's Protocol: encoding and the primitive types.
class ProtocolSerializer {
public:
    // Standard JSON text; protocol objects, enums, timestamps, byte buffers, durations, UUIDs and maps
    // with keys that are not text are converted on the way.
    template <typename T>
    static QString encode(const T &value) {
        return json::dumpText(json::encode(value));
    }
    template <typename T>
    static QByteArray encodeUtf8(const T &value) {
        return QByteArray::fromStdString(json::dump(json::encode(value)));
    }

    // The primitive step of typed decoding; any other type fails with the "No deserialization found
    // for type" message.
    template <typename T>
    static T deserializePrimitive(const Json &data) {
        if constexpr (isPrimitive<T>)
            return json::decode<T>(data);
        else
            throw noDeserializationFor(protocolTypeName<T>());
    }

    // Envelope rules 7 and 8: a primitive named by its envelope name, else the "type named" failure.
    static ProtocolValue deserializePrimitiveByName(const QString &className, const Json &data);

    static JsonDecodeError noDeserializationFor(const QString &typeName);
    static JsonDecodeError noDeserializationForName(const QString &className);

    // The parts of an envelope. The class name must be text; a missing "data" reads as null.
    static QString envelopeClassName(const Json &envelope);
    static const Json &envelopeData(const Json &envelope);

protected:
    ProtocolSerializer() = default;
};

namespace detail {

// Own types of a module: a class through its fromJson with the module's protocol, an enum by index,
// a list element by element, each optional form accepting null.
template <typename T, typename P>
T decodeOwn(const P &protocol, const Json &data) {
    if constexpr (json::IsOptional<T>::value) {
        using V = typename T::value_type;
        if (data.is_null())
            return std::nullopt;
        if constexpr (IndexedEnum<V>) {
            // An unknown index of an optional enum reads as absent.
            return enumFromIndex<V>(json::decode<qint64>(data));
        } else {
            return decodeOwn<V>(protocol, data);
        }
    } else if constexpr (json::IsList<T>::value) {
        if (!data.is_array()) {
            throw JsonDecodeError(
                QStringLiteral("%1: expected a list, got %2").arg(protocolTypeName<T>(), json::kindOf(data)));
        }
        T out;
        out.reserve(qsizetype(data.size()));
        for (const auto &item : data)
            out.append(protocol.template deserialize<typename T::value_type>(item));
        return out;
    } else if constexpr (IndexedEnum<T>) {
        const qint64 index = json::decode<qint64>(data);
        if (auto value = enumFromIndex<T>(index))
            return *value;
        throw JsonDecodeError(
            QStringLiteral("%1: no value with index %2").arg(protocolTypeName<T>()).arg(index));
    } else {
        return T::fromJson(data, protocol);
    }
}

} // namespace detail

// A module's Protocol: its own classes, enums and lists first; then each module it depends on, each
// attempt guarded (a failure is discarded and the next is tried); then the primitives.
// Self provides `static const Self &instance()` and `static constexpr std::string_view prefix`.
template <typename Self, typename Own, typename OwnLists, typename... Deps>
class ModuleProtocol : public ProtocolSerializer {
public:
    template <typename T>
    static constexpr bool owns = Own::template containsValue<T> || OwnLists::template contains<T>;
    // T is decodable here or by a module this one depends on (primitives aside).
    template <typename T>
    static constexpr bool handles = owns<T> || (Deps::template handles<T> || ...);

    template <typename T>
    T deserialize(const Json &data) const {
        if constexpr (owns<T>) {
            return detail::decodeOwn<T>(self(), data);
        } else {
            std::optional<T> result;
            // A module that cannot know T would fail anyway, so only those that can are asked.
            (void)(tryModule<Deps, T>(data, result) || ...);
            if (result)
                return std::move(*result);
            return deserializePrimitive<T>(data);
        }
    }

    // T as a protocol that depends on this module decodes it: this module's attempt guarded, then the
    // primitives, whose failure names the type. A caller that knows which module reads its answer thus
    // gets what the backend's joint protocol gives, without knowing the other modules.
    template <typename T>
    static T deserializeGuarded(const Json &data) {
        std::optional<T> result;
        if (tryModule<Self, T>(data, result))
            return std::move(*result);
        return deserializePrimitive<T>(data);
    }

    // Decodes a class-name envelope into the object it names. The envelope is taken by value: the
    // shortened class name is written into this copy only.
    ProtocolValue deserializeByClassName(Json envelope) const {
        const QString className = envelopeClassName(envelope);
        std::optional<ProtocolValue> result;
        (void)(tryPrefix<Deps>(envelope, className, result) || ...);
        if (result)
            return std::move(*result);
        const Json &data = envelopeData(envelope);
        ownByName(className, data, result, static_cast<Own *>(nullptr));
        if (result)
            return std::move(*result);
        return deserializePrimitiveByName(className, data);
    }

private:
    const Self &self() const { return static_cast<const Self &>(*this); }

    template <typename Dep, typename T>
    static bool tryModule(const Json &data, std::optional<T> &result) {
        if constexpr (Dep::template handles<T>) {
            try {
                result.emplace(Dep::instance().template deserialize<T>(data));
                return true;
            } catch (...) {
                return false;
            }
        } else {
            return false;
        }
    }

    template <typename Dep>
    static bool tryPrefix(Json &envelope, const QString &className, std::optional<ProtocolValue> &result) {
        const QLatin1String prefix(Dep::prefix.data(), qsizetype(Dep::prefix.size()));
        if (!className.startsWith(prefix))
            return false;
        const QString shortened = className.mid(prefix.size());
        envelope["className"] = json::toStd(shortened);
        result.emplace(Dep::instance().deserializeByClassName(std::move(envelope)));
        return true;
    }

    template <typename... Ts>
    void ownByName(const QString &className, const Json &data, std::optional<ProtocolValue> &result,
                   TypeList<Ts...> *) const {
        (void)((className == protocolTypeName<Ts>() &&
                (result.emplace(ProtocolValue::of(deserialize<Ts>(data), protocolTypeName<Ts>())), true)) ||
               ...);
    }
};

} // namespace corvane::backend
