#pragma once

#include "corvane_client/app_main.h"

#include <QQuickView>

namespace corvane::host {

// The main window: the view in which the app library runs.
class MainAppWindow final : public QQuickView, public RootViewHost {
    Q_OBJECT

public:
    // The frame the window opens with, before the app library sizes it.
    static constexpr QSize initialSize{1150, 750};

    MainAppWindow();

    QQmlEngine &engine() override { return *QQuickView::engine(); }
    void showRootView(const QUrl &source, const QVariantMap &initialProperties) override;
};

} // namespace corvane::host
