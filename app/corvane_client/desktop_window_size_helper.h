#pragma once

#include <QCoroTask>

namespace corvane {

class WindowSizeService;

struct DesktopWindowSizeHelper {
    static constexpr double width = 1150;
    static constexpr double height = 750;

    // Window size first, then the same as the minimum size, one after the other.
    static QCoro::Task<> setMinWindowSize(WindowSizeService &windowSize);
};

} // namespace corvane
