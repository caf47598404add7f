#pragma once

#include "corvane_client/app_main.h"

#include <QQuickView>

namespace corvane::host {

// Sets the scene graph's process-wide settings; called first in main(), before any thread starts.
// The texture atlas holds the views' small pictures (icons, flags): the default is as large as the
// next power of two over the window (2048×1024 here, 8 MB of texture, mostly empty), while everything
// the views put in it fits in 512×512. A value set in the environment still wins.
void configureSceneGraph();

// The main window: the view in which the app library runs.
class MainAppWindow final : public QQuickView, public RootViewHost {
    Q_OBJECT

public:
    // The frame the window opens with, before the app library sizes it.
    static constexpr QSize initialSize{1150, 750};

    MainAppWindow();

    QQmlEngine &engine() override { return *QQuickView::engine(); }
    void showRootView(const QUrl &source, const QVariantMap &initialProperties) override;
    QWindow *window() override { return this; }
};

} // namespace corvane::host
