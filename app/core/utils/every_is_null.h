#pragma once

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <ranges>

namespace corvane {

class EveryIsNull {
public:
    // True when no element holds a value; an empty sequence gives true.
    template <std::ranges::input_range Range>
    static bool everyNull(const Range &values) {
        return std::ranges::all_of(values, [](const auto &value) { return !value; });
    }

    template <typename T>
    static bool everyNull(std::initializer_list<std::optional<T>> values) {
        return std::ranges::all_of(values, [](const std::optional<T> &value) { return !value.has_value(); });
    }
};

} // namespace corvane
