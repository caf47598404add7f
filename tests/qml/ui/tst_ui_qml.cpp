#include "fake_timer_source.h"
#include "popup_notification_stack/stack_clock.h"
#include "quick_test_setup.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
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

// The system clipboard, which QML cannot read.
class TestClipboard : public QObject {
    Q_OBJECT

public:
    Q_INVOKABLE QString text() const { return QGuiApplication::clipboard()->text(); }
    Q_INVOKABLE void setText(const QString &text) { QGuiApplication::clipboard()->setText(text); }
};

class Setup : public corvane::testing::QuickTestSetup {
    Q_OBJECT

public Q_SLOTS:
    void qmlEngineAvailable(QQmlEngine *engine) {
        QuickTestSetup::qmlEngineAvailable(engine);
        qmlRegisterSingletonInstance("Corvane.Testing", 1, 0, "FakeClock", &m_clock);
        qmlRegisterSingletonInstance("Corvane.Testing", 1, 0, "TestClipboard", &m_clipboard);
    }

private:
    FakeClock m_clock;
    TestClipboard m_clipboard;
};

QUICK_TEST_MAIN_WITH_SETUP(ui_qml, Setup)
#include "tst_ui_qml.moc"
