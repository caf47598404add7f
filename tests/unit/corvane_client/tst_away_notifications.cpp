#include "core/localization/app_localization.h"
#include "corvane_client/away_notifications.h"
#include "fake_timer_source.h"
#include "system_language.h"

#include <QSignalSpy>
#include <QTest>
#include <QWindow>

using namespace corvane;
using namespace std::chrono_literals;

namespace {

class RecordingNotifications final : public DesktopNotificationService {
public:
    QStringList titles;
    QStringList bodies;
    QCoro::Task<> initialize(QString) override { co_return; }
    QCoro::Task<> show(QString title, QString body) override {
        titles << title;
        bodies << body;
        co_return;
    }
    void click() const { activated(); }
};

} // namespace

class TestAwayNotifications : public QObject {
    Q_OBJECT

    testing::SystemLanguage m_language;
    std::shared_ptr<RecordingNotifications> m_desktop;
    testing::FakeTimerSource m_timers;
    std::unique_ptr<QWindow> m_window;
    std::unique_ptr<AwayNotifications> m_away;

    void setWindowShown(bool shown) {
        shown ? m_window->show() : m_window->hide();
        QCOMPARE(m_window->isVisible(), shown);
    }

private Q_SLOTS:
    void initTestCase() { m_language.install(); }
    void cleanupTestCase() { m_language.remove(); }

    void init() {
        m_desktop = std::make_shared<RecordingNotifications>();
        m_window = std::make_unique<QWindow>();
        m_away = std::make_unique<AwayNotifications>(m_desktop, m_timers, m_window.get());
    }
    void cleanup() {
        m_away.reset();
        m_window.reset();
    }

    // The window's pop-up or dialog tells whoever looks at it; only a hidden window needs the desktop.
    void oneNotificationOnlyWhileHidden_data() {
        QTest::addColumn<QString>("event");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QStringList>("titles");
        QTest::newRow("session ended, hidden")
            << QStringLiteral("session") << false << QStringList{QStringLiteral("Signed out")};
        QTest::newRow("session ended, shown") << QStringLiteral("session") << true << QStringList();
        QTest::newRow("update, hidden")
            << QStringLiteral("update") << false << QStringList{QStringLiteral("Update ready")};
        QTest::newRow("update, shown") << QStringLiteral("update") << true << QStringList();
    }
    void oneNotificationOnlyWhileHidden() {
        QFETCH(QString, event);
        QFETCH(bool, shown);
        QFETCH(QStringList, titles);
        setWindowShown(shown);
        if (event == QLatin1String("session"))
            m_away->sessionEnded();
        else
            m_away->updateReady(QStringLiteral("1.1.0"));
        QCOMPARE(m_desktop->titles, titles);
        if (event == QLatin1String("session") && !shown)
            QCOMPARE(m_desktop->bodies,
                     QStringList{QStringLiteral("Your session has ended. Please sign in again.")});
        if (event == QLatin1String("update") && !shown)
            QCOMPARE(m_desktop->bodies, QStringList{QStringLiteral(
                                            "Corvane 1.1.0 is ready to install. Open Corvane to update.")});
    }

    // The hourly check offers the same release again: it is told once; a newer one is told too.
    void eachUpdateIsToldOnce() {
        setWindowShown(false);
        m_away->updateReady(QStringLiteral("1.1.0"));
        m_away->updateReady(QStringLiteral("1.1.0"));
        m_away->updateReady(QStringLiteral("1.2.0"));
        QCOMPARE(m_desktop->titles,
                 (QStringList{QStringLiteral("Update ready"), QStringLiteral("Update ready")}));
        QVERIFY(m_desktop->bodies.last().contains(QLatin1String("1.2.0")));
    }

    // An outage is told once it has lasted five minutes, and its end only to whoever was told of it.
    void outageIsToldAfterFiveMinutesAndOnceOver() {
        setWindowShown(false);
        m_away->connectionChanged(true, true);
        m_away->connectionChanged(true, false);
        m_timers.advance(AwayNotifications::kOutage - 1s);
        // Still out, reported again by every retry: the outage began at the first report.
        m_away->connectionChanged(true, false);
        QCOMPARE(m_desktop->titles, QStringList());
        m_timers.advance(1s);
        QCOMPARE(m_desktop->titles, QStringList{QStringLiteral("No connection to the server")});
        m_timers.advance(30min);
        QCOMPARE(m_desktop->titles.size(), 1);
        m_away->connectionChanged(true, true);
        QCOMPARE(m_desktop->titles, (QStringList{QStringLiteral("No connection to the server"),
                                                 QStringLiteral("Connected again")}));

        // The next outage is a new event.
        m_away->connectionChanged(true, false);
        m_timers.advance(AwayNotifications::kOutage);
        QCOMPARE(m_desktop->titles.size(), 3);
        QCOMPARE(m_desktop->titles.last(), QStringLiteral("No connection to the server"));
    }

    void outageEndingEarlyOrUnseenIsNotTold_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("back within five minutes") << QStringLiteral("back early");
        QTest::newRow("signed out during the outage") << QStringLiteral("sign out");
        QTest::newRow("window shown at five minutes") << QStringLiteral("shown");
    }
    void outageEndingEarlyOrUnseenIsNotTold() {
        QFETCH(QString, how);
        setWindowShown(how == QLatin1String("shown"));
        m_away->connectionChanged(true, false);
        if (how == QLatin1String("back early")) {
            m_timers.advance(4min);
            m_away->connectionChanged(true, true);
        } else if (how == QLatin1String("sign out")) {
            m_timers.advance(1min);
            m_away->connectionChanged(false, false);
        }
        m_timers.advance(10min);
        setWindowShown(false);
        m_away->connectionChanged(true, true);
        QCOMPARE(m_desktop->titles, QStringList());
        QCOMPARE(m_timers.activeTimers(), 0);
    }

    void clickShowsTheWindow() {
        setWindowShown(false);
        QSignalSpy show(m_away.get(), &AwayNotifications::showWindowRequested);
        m_away->sessionEnded();
        m_desktop->click();
        QCOMPARE(show.size(), 1);
    }

    // A host without a window (or whose window is gone) never sends anything.
    void noWindowSendsNothing() {
        AwayNotifications away(m_desktop, m_timers, nullptr);
        away.sessionEnded();
        away.updateReady(QStringLiteral("2.0.0"));
        away.connectionChanged(true, false);
        m_timers.advance(10min);
        QCOMPARE(m_desktop->titles, QStringList());
    }
};

QTEST_MAIN(TestAwayNotifications)
#include "tst_away_notifications.moc"
