#pragma once

#include <QList>
#include <algorithm>

namespace corvane {

class EveryIsTrue {
public:
    // True when no value is false; an empty list gives true.
    static bool everyTrue(const QList<bool> &values) {
        return std::all_of(values.begin(), values.end(), [](bool value) { return value; });
    }
};

} // namespace corvane
