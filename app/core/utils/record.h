/*
 * Turns a list of (type, name) pairs into a value class whose data lives in one aggregate draft,
 * `Fields`, plus a compile-time tuple of name and member-pointer entries that describes it. The
 * generic functions here walk that tuple in declaration order with forEachField to hash, print,
 * encode and decode, so a field added to the macro call reaches all of them. The macro gives no
 * setters: a changed record is built from a filled draft or with copyWith. Decoding takes a
 * decoder whose call operator gets the field type as a template argument.
 */
#pragma once

#include "core/utils/json_value.h"
#include "core/utils/pp_for_each.h"

#include <QHashFunctions>
#include <QStringList>
#include <tuple>
#include <utility>

namespace corvane::record {

// One entry of a record's field table: the JSON key / field name and where the value lives.
template <typename Owner, typename T>
struct Field {
    using Type = T;
    const char *name;
    // Points into `Owner`, which the macro makes the draft `Fields`, so generic code applies it to
    // `fields()` and not to the record itself.
    T Owner::*member;
};

// Checks only for fieldTable() and a nested Fields; the functions below also call recordName() and
// fields().
template <typename R>
concept Record = requires {
    R::fieldTable();
    typename R::Fields;
};

// The comma fold calls `fn` on the tuple elements left to right, so each walk sees fields in
// declaration order.
template <typename Table, typename Fn>
constexpr void forEachField(const Table &table, Fn &&fn) {
    std::apply([&](const auto &...field) { (fn(field), ...); }, table);
}

// ---- hashing ----

template <typename T>
size_t hashOf(const T &value, size_t seed);

// The shifts make the result order dependent: folding a then b differs from b then a.
inline size_t combine(size_t seed, size_t h) {
    return seed ^ (h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

// Picks the hash by type at compile time, recursing into optionals and lists. The last branch puts
// ::qHash beside argument-dependent lookup, so Qt's global overloads and a qHash in the value's
// own namespace, such as the friend each record gets, are both found.
template <typename T>
size_t hashOf(const T &value, size_t seed) {
    if constexpr (json::IsOptional<T>::value) {
        // An empty optional folds a fixed zero into the seed; a present one folds in its value's
        // hash.
        return value ? combine(seed, hashOf(*value, seed)) : combine(seed, 0);
    } else if constexpr (json::IsList<T>::value) {
        // Order sensitive; an empty list returns the seed unchanged, and each element is hashed
        // with the original seed, not the running one.
        size_t h = seed;
        for (const auto &item : value)
            h = combine(h, hashOf(item, seed));
        return h;
    } else if constexpr (std::is_same_v<T, std::chrono::milliseconds>) {
        return ::qHash(qint64(value.count()), seed);
    } else if constexpr (std::is_same_v<T, double>) {
        return ::qHash(value, seed);
    } else if constexpr (std::is_enum_v<T>) {
        // Any enum, not only wire enums: domain records hold plain ones too.
        return ::qHash(int(value), seed);
    } else {
        using ::qHash;
        return qHash(value, seed);
    }
}

template <Record R>
size_t hashRecord(const R &record, size_t seed) {
    // Folds each field's hash into the running value in table order: two fields give
    // combine(combine(seed, h1), h2).
    size_t h = seed;
    forEachField(R::fieldTable(),
                 [&](const auto &field) { h = combine(h, hashOf(record.fields().*(field.member), seed)); });
    return h;
}

// ---- diagnostic text ----

template <typename T>
QString textOf(const T &value) {
    // bool is tested before the other arithmetic types, or QString::number would print true as 1.
    // Empty optionals print null, lists print as [a, b], and unmatched types fall back to their
    // toString().
    if constexpr (json::IsOptional<T>::value) {
        return value ? textOf(*value) : QStringLiteral("null");
    } else if constexpr (json::IsList<T>::value) {
        QStringList items;
        for (const auto &item : value)
            items.append(textOf(item));
        return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
    } else if constexpr (std::is_same_v<T, QString>) {
        return value;
    } else if constexpr (std::is_same_v<T, bool>) {
        return value ? QStringLiteral("true") : QStringLiteral("false");
    } else if constexpr (std::is_arithmetic_v<T>) {
        return QString::number(value);
    } else if constexpr (std::is_same_v<T, Timestamp>) {
        return value.toIso8601();
    } else if constexpr (IndexedEnum<T>) {
        return enumValueName(value);
    } else {
        return value.toString();
    }
}

// "Name(field: value, other: value)".
template <Record R>
QString recordText(const R &record) {
    // A record Point with x = 1 and y = 2 gives "Point(x: 1, y: 2)"; `first` keeps the separator
    // off the first field.
    QString out = QLatin1String(R::recordName()) + QLatin1Char('(');
    bool first = true;
    forEachField(R::fieldTable(), [&](const auto &field) {
        if (!first)
            out += QStringLiteral(", ");
        first = false;
        out += QLatin1String(field.name) + QStringLiteral(": ") + textOf(record.fields().*(field.member));
    });
    return out + QLatin1Char(')');
}

// ---- JSON form ----

// Every field under its name, in declaration order; absent optional values as null.
template <Record R>
Json toJson(const R &record) {
    Json out = Json::object();
    forEachField(R::fieldTable(),
                 [&](const auto &field) { out[field.name] = json::encode(record.fields().*(field.member)); });
    return out;
}

// Reads each field by its key with `decodeField.template operator()<T>(json)`; a missing key reads as
// null. A field that does not decode fails the whole record, naming the field.
template <Record R, typename Decoder>
R fromJson(const Json &data, Decoder &&decodeField) {
    // Anything but an object fails before any field is read, naming the record and the kind found.
    if (!data.is_object()) {
        throw JsonDecodeError(QStringLiteral("%1: expected an object, got %2")
                                  .arg(QLatin1String(R::recordName()), json::kindOf(data)));
    }
    // A missing key still needs a Json reference to hand over; this null outlives each call, and
    // the decoder decides whether null suits the field's type.
    static const Json null;
    typename R::Fields fields{};
    forEachField(R::fieldTable(), [&](const auto &field) {
        using T = typename std::decay_t<decltype(field)>::Type;
        const auto it = data.find(field.name);
        const Json &value = it == data.end() ? null : *it;
        // Only CorvaneError is rewrapped, prefixed as "Point.x: ..."; other exceptions pass
        // through unchanged.
        try {
            // The field type cannot be deduced from the Json argument, so it is given explicitly,
            // which a dependent decoder must spell with `.template`.
            fields.*(field.member) = decodeField.template operator()<T>(value);
        } catch (const CorvaneError &error) {
            throw JsonDecodeError(
                QStringLiteral("%1.%2: %3")
                    .arg(QLatin1String(R::recordName()), QLatin1String(field.name), error.text()));
        }
    });
    // The record is built only once every field has decoded.
    return R(std::move(fields));
}

// The strict plain-value reader, for records whose fields are all plain values.
struct PlainDecoder {
    template <typename T>
    T operator()(const Json &value) const {
        return json::decode<T>(value);
    }
};

// The first member of every `Fields` draft. A draft filled by position would start here and does not
// compile, so drafts are filled by name ({.name = ...}): declaration order is wire order, and a
// reordered declaration must not silently swap two values of the same type.
struct NamedFieldsOnly {
    // Explicit, so a positional first initializer cannot convert to it and `Fields{a, b}` does not
    // compile; the draft's own `namedFieldsOnly{}` is direct initialization and still works.
    explicit NamedFieldsOnly() = default;
    // Lets the draft's defaulted == compile; all instances compare equal.
    bool operator==(const NamedFieldsOnly &) const = default;
};

} // namespace corvane::record

// Each member starts at `{}`, so a field left out of a designated draft is value-initialized.
#define CORVANE_RECORD_MEMBER(type, name) type name{};
// Getters return references into m_fields, valid only while the record lives.
#define CORVANE_RECORD_GETTER(type, name)                                                                    \
    const type &name() const {                                                                               \
        return m_fields.name;                                                                                \
    }
// Entries point into `Fields`, matching how generic code reads through fields().
#define CORVANE_RECORD_ENTRY(type, name)                                                                     \
    ::corvane::record::Field<Fields, type> {                                                                 \
#name, &Fields::name                                                                                 \
    }

// Declares a record's fields once, in order, as (type, name) pairs. Generates the mutable draft
// `Fields` (an aggregate), const getters, `copyWith`, the field table, equality and hashing.
#define CORVANE_RECORD(Class, ...)                                                                           \
public:                                                                                                      \
    struct Fields {                                                                                          \
        [[no_unique_address]] ::corvane::record::NamedFieldsOnly namedFieldsOnly{};                          \
        CORVANE_PP_FOR_EACH(CORVANE_RECORD_MEMBER, __VA_ARGS__)                                              \
        bool operator==(const Fields &) const = default;                                                     \
    };                                                                                                       \
    Class() = default;                                                                                       \
    explicit Class(Fields fields) : m_fields(std::move(fields)) {}                                           \
    CORVANE_PP_FOR_EACH(CORVANE_RECORD_GETTER, __VA_ARGS__)                                                  \
    const Fields &fields() const {                                                                           \
        return m_fields;                                                                                     \
    }                                                                                                        \
    /* A changed copy: `copyWith([](Class::Fields &f) { f.name = ...; })`. */                                \
    template <typename Change>                                                                               \
    Class copyWith(Change &&change) const {                                                                  \
        Fields draft = m_fields;                                                                             \
        std::forward<Change>(change)(draft);                                                                 \
        return Class(std::move(draft));                                                                      \
    }                                                                                                        \
    static constexpr const char *recordName() {                                                              \
        return #Class;                                                                                       \
    }                                                                                                        \
    static constexpr auto fieldTable() {                                                                     \
        return std::make_tuple(CORVANE_PP_FOR_EACH_COMMA(CORVANE_RECORD_ENTRY, __VA_ARGS__));                \
    }                                                                                                        \
    friend bool operator==(const Class &a, const Class &b) {                                                 \
        return a.m_fields == b.m_fields;                                                                     \
    }                                                                                                        \
    friend size_t qHash(const Class &r, size_t seed = 0) {                                                   \
        return ::corvane::record::hashRecord(r, seed);                                                       \
    }                                                                                                        \
                                                                                                             \
private:                                                                                                     \
    Fields m_fields;                                                                                         \
                                                                                                             \
public:
