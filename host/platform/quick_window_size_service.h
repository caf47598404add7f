/*
 * Binds window sizing to one QWindow, held through a QPointer so that calls made after the window
 * is destroyed do nothing.
 */
#pragma once

#include "core/platform/window_size_service.h"

#include <QPointer>
#include <QWindow>

namespace corvane::host {

class QuickWindowSizeService final : public WindowSizeService {
public:
    explicit QuickWindowSizeService(QWindow &window) : m_window(&window) {}

    QCoro::Task<> setWindowSize(double width, double height) override;
    QCoro::Task<> setMinWindowSize(double width, double height) override;

private:
    QPointer<QWindow> m_window;
};

} // namespace corvane::host
