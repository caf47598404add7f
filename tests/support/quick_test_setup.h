#pragma once

#include "core/localization/app_localization.h"

#include <QObject>

class QQmlEngine;

namespace corvane::testing {

// What every Qt Quick Test program of the project sets up: the Basic style the app draws with, the
// English texts and the app's QML modules. A program's own setup derives from it and registers its
// fakes in its own qmlEngineAvailable after calling this one.
class QuickTestSetup : public QObject {
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable();
    void qmlEngineAvailable(QQmlEngine *engine);
    // The software scene graph deletes the texture of an image that went away (every icon of a test
    // file's view) only while it renders its next frame. Each view is destroyed right after its
    // items, with no frame in between, so the textures and their pictures would outlive the run:
    // one frame of a scratch window lets the shared render context delete them.
    void cleanupTestCase();

private:
    AppLocalization m_localization;
};

} // namespace corvane::testing
