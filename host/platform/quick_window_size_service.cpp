/*
 * Applies requested sizes and minimum sizes to one window, rejecting infinite, NaN or negative
 * values and rounding the rest to whole pixels.
 */
#include "quick_window_size_service.h"

#include "core/exceptions/corvane_error.h"

#include <cmath>

namespace corvane::host {

namespace {

QSize toSize(double width, double height) {
    // For example, 800.6 x 600.4 becomes 801 x 600, while -1 or NaN throws CorvaneError before the
    // window is touched.
    if (!std::isfinite(width) || !std::isfinite(height) || width < 0 || height < 0)
        throw CorvaneError(QStringLiteral("Invalid window size %1 x %2").arg(width).arg(height));
    return QSize(int(std::lround(width)), int(std::lround(height)));
}

} // namespace

QCoro::Task<> QuickWindowSizeService::setWindowSize(double width, double height) {
    // Once the window is destroyed, QPointer reads null, so the call does nothing but still
    // completes.
    if (m_window)
        m_window->resize(toSize(width, height));
    co_return;
}

QCoro::Task<> QuickWindowSizeService::setMinWindowSize(double width, double height) {
    if (m_window)
        m_window->setMinimumSize(toSize(width, height));
    co_return;
}

} // namespace corvane::host
