#pragma once

#include <QCoroTask>

namespace corvane {

// Sizes of the main window, in logical pixels.
class WindowSizeService {
public:
    virtual ~WindowSizeService() = default;
    virtual QCoro::Task<> setWindowSize(double width, double height) = 0;
    virtual QCoro::Task<> setMinWindowSize(double width, double height) = 0;
};

} // namespace corvane
