/*
 * Records, for each enum declared with CORVANE_INDEXED_ENUM, its type name and the names of its
 * values, taken at compile time from the stringised enumerator list. The templates below find that
 * record through the corvaneEnumInfo overload the macro defines beside the enum, and use it to
 * count values, turn an index back into a value and build names such as "Type.value".
 */
#pragma once

#include "core/utils/pp_for_each.h"

#include <QHashFunctions>
#include <QString>
#include <array>
#include <optional>
#include <string_view>
#include <type_traits>

namespace corvane {

// What CORVANE_INDEXED_ENUM records about an enum whose JSON value is its index.
template <std::size_t N>
struct IndexedEnumInfo {
    std::string_view name;
    std::array<std::string_view, N> values;
};

namespace detail {
// Splits "a, b,\n c" into the trimmed names "a", "b", "c"; stops after N items, and with fewer
// items than N the remaining slots stay empty views.
template <std::size_t N>
constexpr std::array<std::string_view, N> splitEnumNames(std::string_view list) {
    std::array<std::string_view, N> out{};
    std::size_t index = 0;
    while (!list.empty() && index < N) {
        const auto comma = list.find(',');
        std::string_view item = list.substr(0, comma);
        while (!item.empty() && (item.front() == ' ' || item.front() == '\n'))
            item.remove_prefix(1);
        while (!item.empty() && (item.back() == ' ' || item.back() == '\n'))
            item.remove_suffix(1);
        out[index++] = item;
        if (comma == std::string_view::npos)
            break;
        list.remove_prefix(comma + 1);
    }
    return out;
}
} // namespace detail

template <typename E>
concept IndexedEnum = std::is_enum_v<E> && requires(E e) {
    corvaneEnumInfo(e);
};

template <IndexedEnum E>
constexpr auto enumInfo() {
    return corvaneEnumInfo(E{});
}

template <IndexedEnum E>
constexpr std::size_t enumCount() {
    return enumInfo<E>().values.size();
}

template <IndexedEnum E>
constexpr int enumIndex(E value) {
    return int(value);
}

// The value with that index, or nothing for any other integer.
template <IndexedEnum E>
constexpr std::optional<E> enumFromIndex(long long index) {
    if (index < 0 || index >= static_cast<long long>(enumCount<E>()))
        return std::nullopt;
    return E(index);
}

// "OperatingSystem.macos"; a value named after a C++ keyword keeps its wire name ("private").
template <IndexedEnum E>
QString enumValueName(E value) {
    constexpr auto info = enumInfo<E>();
    const auto index = std::size_t(value);
    QString valueName;
    if (index < info.values.size()) {
        std::string_view v = info.values[index];
        // A trailing underscore is the C++ spelling of a keyword name, so private_ is shown as
        // private; a value outside the list, made by a cast, shows its number instead.
        if (!v.empty() && v.back() == '_')
            v.remove_suffix(1);
        valueName = QString::fromLatin1(v.data(), qsizetype(v.size()));
    } else {
        valueName = QString::number(int(value));
    }
    return QString::fromLatin1(info.name.data(), qsizetype(info.name.size())) + QLatin1Char('.') + valueName;
}

template <IndexedEnum E>
QString enumTypeName() {
    constexpr auto info = enumInfo<E>();
    return QString::fromLatin1(info.name.data(), qsizetype(info.name.size()));
}

template <IndexedEnum E>
size_t qHash(E value, size_t seed = 0) noexcept {
    return ::qHash(int(value), seed);
}

} // namespace corvane

// Declares `enum class Name { values... }` whose JSON value is the index; use at namespace scope.
#define CORVANE_INDEXED_ENUM(Name, ...)                                                                      \
    enum class Name { __VA_ARGS__ };                                                                         \
    constexpr ::corvane::IndexedEnumInfo<CORVANE_PP_COUNT(__VA_ARGS__)> corvaneEnumInfo(Name) {              \
        return {#Name, ::corvane::detail::splitEnumNames<CORVANE_PP_COUNT(__VA_ARGS__)>(#__VA_ARGS__)};      \
    }
