#include "core/localization/app_localization.h"
#include "fake_timer_source.h"
#include "popup_notification_stack/stack_clock.h"

#include <QCoreApplication>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtQuickTest>

using namespace std::chrono_literals;

// Virtual time for the notification stacks of the view tests.
class FakeClock : public QObject {
    Q_OBJECT
    Q_PROPERTY(corvane::popups::StackClock *clock READ clock CONSTANT)
    Q_PROPERTY(int now READ now NOTIFY advanced)

public:
    corvane::popups::StackClock *clock() { return &m_clock; }
    int now() const { return int(m_time.now().count()); }
    Q_INVOKABLE void advance(int ms) {
        m_time.advance(std::chrono::milliseconds(ms));
        Q_EMIT advanced();
    }
    Q_INVOKABLE int activeTimers() const { return m_time.activeTimers(); }

Q_SIGNALS:
    void advanced();

private:
    corvane::testing::FakeTimerSource m_time;
    corvane::popups::StackClock m_clock{m_time, [this] {
                                            return m_time.now();
                                        }};
};

class Setup : public QObject {
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable() {
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        m_localization.load(QLocale(QStringLiteral("en")));
        QCoreApplication::installTranslator(&m_localization);
    }
    void qmlEngineAvailable(QQmlEngine *engine) {
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        qmlRegisterSingletonInstance("Corvane.Testing", 1, 0, "FakeClock", &m_clock);
    }
    // The software scene graph deletes the texture of an image that went away (every icon of a test
    // file's view) only while it renders its next frame. Each view is destroyed right after its
    // items, with no frame in between, so the textures and their pictures would outlive the run:
    // one frame of a scratch window lets the shared render context delete them.
    void cleanupTestCase() {
        QQuickWindow window;
        QSignalSpy rendered(&window, &QQuickWindow::frameSwapped);
        window.resize(1, 1);
        window.show();
        if (!QTest::qWaitFor([&rendered] { return !rendered.isEmpty(); }))
            qWarning("The scratch window rendered no frame; textures of the last views stay allocated");
    }

private:
    corvane::AppLocalization m_localization;
    FakeClock m_clock;
};

QUICK_TEST_MAIN_WITH_SETUP(ui_qml, Setup)
#include "tst_ui_qml.moc"
