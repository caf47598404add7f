/*
 * Builds the main window and loads the app library's root view into it, logging each load error.
 * configureSceneGraph caps the scene graph's texture atlas and runs before the application object
 * exists.
 */
#include "main_app_window.h"

#include "core/logging/log_categories.h"

#include <QQmlError>

namespace corvane::host {

void configureSceneGraph() {
    for (const char *name : {"QSG_ATLAS_WIDTH", "QSG_ATLAS_HEIGHT"}) {
        if (!qEnvironmentVariableIsSet(name))
            qputenv(name, QByteArrayLiteral("512"));
    }
}

MainAppWindow::MainAppWindow() {
    setTitle(QStringLiteral("Corvane"));
    setResizeMode(QQuickView::SizeRootObjectToView);
    setColor(Qt::white);
    resize(initialSize);
}

void MainAppWindow::showRootView(const QUrl &source, const QVariantMap &initialProperties) {
    setInitialProperties(initialProperties);
    setSource(source);
    // A failed load leaves the status at Error; each of the view's errors goes to the startup log,
    // since this method returns nothing to its caller.
    if (status() == QQuickView::Error) {
        for (const QQmlError &error : errors())
            qCCritical(lcStartup, "%s", qUtf8Printable(error.toString()));
    }
}

} // namespace corvane::host
