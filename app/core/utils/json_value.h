#pragma once

#include "core/exceptions/corvane_error.h"
#include "core/utils/indexed_enum.h"
#include "core/utils/timestamp.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QUuid>
#include <array>
#include <chrono>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <type_traits>

namespace corvane {

// JSON that keeps its keys in insertion order: the wire forms depend on key order.
using Json = nlohmann::ordered_json;

// Outside JSON that does not have the expected form.
class JsonDecodeError : public CorvaneError {
public:
    using CorvaneError::CorvaneError;
};

namespace json {

// Parses UTF-8 JSON text. Raises JsonDecodeError for text that is not JSON, or nests deeper than
// 256 levels (nothing this program reads is that deep, and it bounds recursion elsewhere).
Json parse(QByteArrayView utf8);
inline Json parse(const QByteArray &utf8) {
    return parse(QByteArrayView(utf8));
}
Json parse(const QString &text);

// Standard JSON text (UTF-8 kept as is, not escaped).
std::string dump(const Json &value);
QString dumpText(const Json &value);

QString kindOf(const Json &value);
QString toQString(const std::string &utf8);
std::string toStd(const QString &text);

// ---- traits over the value types of records ----

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <typename T>
struct IsList : std::false_type {};
template <typename T>
struct IsList<QList<T>> : std::true_type {};

template <typename T>
struct IsMap : std::false_type {};
template <typename K, typename V>
struct IsMap<QMap<K, V>> : std::true_type {};
template <typename K, typename V>
struct IsMap<std::map<K, V>> : std::true_type {};

} // namespace json

// ---- plain values: encoding and strict decoding ----

template <typename T>
concept HasToJson = requires(const T &value) {
    { value.toJson() } -> std::convertible_to<Json>;
};

namespace json {

template <typename T>
Json encode(const T &value);

template <typename T>
struct Codec;

template <>
struct Codec<qint64> {
    static Json encode(qint64 v) { return v; }
    static qint64 decode(const Json &j);
};
template <>
struct Codec<double> {
    static Json encode(double v) { return v; }
    static double decode(const Json &j);
};
template <>
struct Codec<QString> {
    static Json encode(const QString &v) { return toStd(v); }
    static QString decode(const Json &j);
};
template <>
struct Codec<bool> {
    static Json encode(bool v) { return v; }
    static bool decode(const Json &j);
};
template <>
struct Codec<Timestamp> {
    static Json encode(Timestamp v) { return toStd(v.toIso8601()); }
    static Timestamp decode(const Json &j);
};
template <>
struct Codec<QByteArray> {
    static Json encode(const QByteArray &v) { return v.toBase64().toStdString(); }
    static QByteArray decode(const Json &j);
};
template <>
struct Codec<std::chrono::milliseconds> {
    static Json encode(std::chrono::milliseconds v) { return qint64(v.count()); }
    static std::chrono::milliseconds decode(const Json &j);
};
template <>
struct Codec<QUuid> {
    static Json encode(const QUuid &v) { return toStd(v.toString(QUuid::WithoutBraces)); }
    static QUuid decode(const Json &j);
};

template <typename T>
concept PlainValue = requires(const Json &j) {
    Codec<T>::decode(j);
};

template <typename T>
Json encode(const T &value) {
    if constexpr (HasToJson<T>) {
        return value.toJson();
    } else if constexpr (IndexedEnum<T>) {
        return enumIndex(value);
    } else if constexpr (IsOptional<T>::value) {
        return value ? encode(*value) : Json();
    } else if constexpr (IsList<T>::value) {
        Json out = Json::array();
        for (const auto &item : value)
            out.push_back(encode(item));
        return out;
    } else if constexpr (IsMap<T>::value) {
        using Key = typename T::key_type;
        if constexpr (std::is_same_v<Key, QString>) {
            Json out = Json::object();
            for (auto it = value.begin(); it != value.end(); ++it) {
                if constexpr (std::is_same_v<T, QMap<typename T::key_type, typename T::mapped_type>>)
                    out[toStd(it.key())] = encode(it.value());
                else
                    out[toStd(it->first)] = encode(it->second);
            }
            return out;
        } else {
            // A key that is not text cannot be a JSON key: the map becomes a list of key/value pairs.
            Json out = Json::array();
            for (auto it = value.begin(); it != value.end(); ++it) {
                Json entry = Json::object();
                if constexpr (std::is_same_v<T, QMap<typename T::key_type, typename T::mapped_type>>) {
                    entry["k"] = encode(it.key());
                    entry["v"] = encode(it.value());
                } else {
                    entry["k"] = encode(it->first);
                    entry["v"] = encode(it->second);
                }
                out.push_back(std::move(entry));
            }
            return out;
        }
    } else if constexpr (std::is_same_v<T, Json>) {
        return value;
    } else if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
        return qint64(value);
    } else {
        return Codec<T>::encode(value);
    }
}

// Strict decoding of plain values, optionals and lists: a required value must be present with the
// right JSON type; an optional one may be null.
template <typename T>
T decode(const Json &j) {
    if constexpr (IsOptional<T>::value) {
        if (j.is_null())
            return std::nullopt;
        return decode<typename T::value_type>(j);
    } else if constexpr (IsList<T>::value) {
        if (!j.is_array())
            throw JsonDecodeError(QStringLiteral("expected a list, got %1").arg(kindOf(j)));
        T out;
        out.reserve(qsizetype(j.size()));
        for (const auto &item : j)
            out.append(decode<typename T::value_type>(item));
        return out;
    } else {
        return Codec<T>::decode(j);
    }
}

} // namespace json
} // namespace corvane
