/*
 * Sets the window to the helper's width and height, then makes that same size its minimum.
 */
#include "desktop_window_size_helper.h"

#include "core/platform/window_size_service.h"

namespace corvane {

QCoro::Task<> DesktopWindowSizeHelper::setMinWindowSize(WindowSizeService &windowSize) {
    co_await windowSize.setWindowSize(width, height);
    co_await windowSize.setMinWindowSize(width, height);
}

} // namespace corvane
