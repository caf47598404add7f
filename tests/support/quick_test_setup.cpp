#include "quick_test_setup.h"

#include <QCoreApplication>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

namespace corvane::testing {

void QuickTestSetup::applicationAvailable() {
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    m_localization.load(QLocale(QStringLiteral("en")));
    QCoreApplication::installTranslator(&m_localization);
}

void QuickTestSetup::qmlEngineAvailable(QQmlEngine *engine) {
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
}

void QuickTestSetup::cleanupTestCase() {
    QQuickWindow window;
    QSignalSpy rendered(&window, &QQuickWindow::frameSwapped);
    window.resize(1, 1);
    window.show();
    if (!QTest::qWaitFor([&rendered] { return !rendered.isEmpty(); }))
        qWarning("The scratch window rendered no frame; textures of the last views stay allocated");
}

} // namespace corvane::testing
