/*
 * Tests for the status-area icon. trayPresentationOf maps the sign-in flag and a
 * ConnectionDataView to a state, a colour and a tool tip; trayIconOf draws a ring in a given
 * colour. StatusTray follows the process-wide ConnectionStatusFeed, building a QSystemTrayIcon
 * only when its availability callback says yes, and its menu and activations turn into signals.
 * The feed is a singleton, so it is cleared before each test and at the end, and an installed
 * translator turns text keys into the strings compared here.
 */
#include "connection_fixtures.h"
#include "core/localization/app_localization.h"
#include "features/general/connection_data_view_mapper.h"
#include "features/home/connection_status_feed.h"
#include "host/status_tray.h"

#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>

using namespace corvane;
using namespace corvane::testing;
using host::TrayConnectionState;

// Registers the optional record and the tray state as metatypes so they can serve as QTest data
// columns.
Q_DECLARE_METATYPE(std::optional<corvane::DeviceConnectionData>)
Q_DECLARE_METATYPE(corvane::host::TrayConnectionState)

namespace {
// Expected pixel and presentation colours, compared exactly against what the tray produces.
const QColor kRingRed = QColor::fromRgba(0xFFC63031);
const QColor kRingGreen = QColor::fromRgba(0xFF26BF6A);
const QColor kLightPending = QColor::fromRgba(0xFF868686);
} // namespace

class TestStatusTray : public QObject {
    Q_OBJECT

    AppLocalization m_l10n;

private Q_SLOTS:
    void initTestCase() {
        QCoreApplication::setApplicationName(QStringLiteral("Corvane"));
        m_l10n.load(QLocale::system());
        QCoreApplication::installTranslator(&m_l10n);
    }
    // QTEST_MAIN rather than the GUI-less variant used by the other tests, since the tray builds a
    // QMenu and renders pixmaps.
    void init() { ConnectionStatusFeed::instance().clear(); }
    void cleanupTestCase() {
        ConnectionStatusFeed::instance().clear();
        QCoreApplication::removeTranslator(&m_l10n);
    }

    void presentation_data() {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<std::optional<DeviceConnectionData>>("record");
        QTest::addColumn<TrayConnectionState>("state");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<QString>("toolTip");
        using C = ConnectivityKind;
        using S = ServerConnectionStatus;
        using T = TrayConnectionState;
        // An empty record stands for "no record received yet".
        const std::optional<DeviceConnectionData> none;

        QTest::newRow("signed out") << false << none << T::offline << kRingRed
                                    << QStringLiteral("Corvane\nNot signed in");
        // A record left over from the page does not outlive signing out.
        QTest::newRow("signed out, stale record")
            << false << std::optional(dataOf(C::wifi, S::connected, someConnectionData())) << T::offline
            << kRingRed << QStringLiteral("Corvane\nNot signed in");
        // Signed in but without a record counts as connecting, in the pending colour rather than
        // red.
        QTest::newRow("signed in, no record yet") << true << none << T::connecting << kLightPending
                                                  << QStringLiteral("Corvane\nConnecting to the server…");
        QTest::newRow("no network") << true << std::optional(dataOf(C::none, S::waitingToRetry)) << T::offline
                                    << kRingRed << QStringLiteral("Corvane\nNo network");
        QTest::newRow("server gone") << true << std::optional(dataOf(C::ethernet, S::disconnected))
                                     << T::offline << kRingRed
                                     << QStringLiteral("Corvane\nNot connected to the server");
        QTest::newRow("connecting") << true << std::optional(dataOf(C::wifi, S::connecting)) << T::connecting
                                    << kRingRed << QStringLiteral("Corvane\nConnecting to the server…");
        QTest::newRow("waiting to retry")
            << true << std::optional(dataOf(C::wifi, S::waitingToRetry)) << T::connecting << kRingRed
            << QStringLiteral("Corvane\nConnecting to the server…");
        QTest::newRow("connected, status awaited")
            << true << std::optional(dataOf(C::wifi, S::connected)) << T::connected << kLightPending
            << QStringLiteral("Corvane\nConnected to the server");
        QTest::newRow("connected with address")
            << true << std::optional(dataOf(C::wifi, S::connected, someConnectionData())) << T::connected
            << kRingGreen << QStringLiteral("Corvane\nConnected to the server\nIP address: 203.0.113.7");
        // The last address known stays in the tooltip while the stream is re-made.
        QTest::newRow("reconnecting keeps address")
            << true << std::optional(dataOf(C::wifi, S::connecting, someConnectionData())) << T::connecting
            << kRingRed << QStringLiteral("Corvane\nConnecting to the server…\nIP address: 203.0.113.7");
    }

    void presentation() {
        QFETCH(bool, signedIn);
        QFETCH(std::optional<DeviceConnectionData>, record);
        // A missing record maps to a default view, the same view the feed holds before the first
        // record.
        const ConnectionDataView view = record ? ConnectionDataView(*record) : ConnectionDataView();
        const host::TrayPresentation shown = host::trayPresentationOf(view, signedIn);
        QTEST(shown.state, "state");
        QTEST(shown.color, "color");
        QTEST(shown.toolTip, "toolTip");
        // The same colour as the General tab's ring wherever the tab shows one.
        if (signedIn && record)
            QCOMPARE(shown.color, view.ringColor());
    }

    // Draws a 64-pixel icon: white at the centre, the given colour at x = 6 on the middle row, and
    // a fully transparent corner. A 16-pixel request must also render.
    void iconIsARingInTheGivenColour() {
        const QIcon icon = host::trayIconOf(kRingGreen);
        const QImage image = icon.pixmap(QSize(64, 64)).toImage();
        QCOMPARE(image.size(), QSize(64, 64));
        QCOMPARE(image.pixelColor(32, 32), QColor(Qt::white));
        // Half-way through the ring on the left edge.
        QCOMPARE(image.pixelColor(6, 32), kRingGreen);
        QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
        QVERIFY(!host::trayIconOf(kRingRed).pixmap(QSize(16, 16)).isNull());
    }

    void noStatusAreaShowsNothingAndFollowsNothing() {
        int asked = 0;
        // The availability callback is asked once, at construction; with false, no icon is made,
        // feed changes are ignored and the presentation stays default.
        host::StatusTray tray(ConnectionStatusFeed::instance(), [&asked] {
            ++asked;
            return false;
        });
        QCOMPARE(asked, 1);
        QVERIFY(tray.icon() == nullptr);
        ConnectionStatusFeed::instance().setSignedIn(true);
        ConnectionStatusFeed::instance().setView(
            ConnectionDataView(dataOf(ConnectivityKind::wifi, ServerConnectionStatus::connecting)));
        QVERIFY(tray.icon() == nullptr);
        QCOMPARE(tray.presentation(), host::TrayPresentation());
    }

    void iconFollowsTheFeed() {
        // With the status area available an icon exists at once, showing the signed-out
        // presentation because init() cleared the feed.
        host::StatusTray tray(ConnectionStatusFeed::instance(), [] { return true; });
        QVERIFY(tray.icon() != nullptr);
        QCOMPARE(tray.icon()->toolTip(), QStringLiteral("Corvane\nNot signed in"));
        QCOMPARE(tray.presentation().state, TrayConnectionState::offline);

        auto &feed = ConnectionStatusFeed::instance();
        feed.setSignedIn(true);
        feed.setView(ConnectionDataView(
            dataOf(ConnectivityKind::wifi, ServerConnectionStatus::connected, someConnectionData())));
        QCOMPARE(tray.presentation().state, TrayConnectionState::connected);
        QCOMPARE(tray.icon()->toolTip(),
                 QStringLiteral("Corvane\nConnected to the server\nIP address: 203.0.113.7"));
        QCOMPARE(tray.icon()->icon().pixmap(QSize(64, 64)).toImage().pixelColor(6, 32), kRingGreen);

        feed.setView(
            ConnectionDataView(dataOf(ConnectivityKind::none, ServerConnectionStatus::waitingToRetry)));
        QCOMPARE(tray.presentation().state, TrayConnectionState::offline);
        QCOMPARE(tray.icon()->icon().pixmap(QSize(64, 64)).toImage().pixelColor(6, 32), kRingRed);

        // Clearing the feed brings back the signed-out tool tip.
        feed.clear();
        QCOMPARE(tray.icon()->toolTip(), QStringLiteral("Corvane\nNot signed in"));
    }

    // A new address changes the tool tip only: the picture, and what the status area reads of it, stay.
    void newAddressKeepsThePicture() {
        host::StatusTray tray(ConnectionStatusFeed::instance(), [] { return true; });
        auto &feed = ConnectionStatusFeed::instance();
        feed.setSignedIn(true);
        feed.setView(ConnectionDataView(
            dataOf(ConnectivityKind::wifi, ServerConnectionStatus::connected, someConnectionData())));
        // The cache key identifies the icon's image, so an equal key later means the same picture
        // was reused rather than redrawn.
        const qint64 picture = tray.icon()->icon().cacheKey();

        feed.setView(ConnectionDataView(dataOf(ConnectivityKind::wifi, ServerConnectionStatus::connected,
                                               ConnectionData({.ip = QStringLiteral("198.51.100.20")}))));
        QCOMPARE(tray.icon()->toolTip(),
                 QStringLiteral("Corvane\nConnected to the server\nIP address: 198.51.100.20"));
        QCOMPARE(tray.icon()->icon().cacheKey(), picture);

        feed.setView(
            ConnectionDataView(dataOf(ConnectivityKind::none, ServerConnectionStatus::waitingToRetry)));
        // A change of colour does give a new picture.
        QVERIFY(tray.icon()->icon().cacheKey() != picture);
        QCOMPARE(tray.icon()->icon().pixmap(QSize(64, 64)).toImage().pixelColor(6, 32), kRingRed);

        // Back to a colour shown before: the picture of then, not one more for the picture cache to keep.
        feed.setView(ConnectionDataView(
            dataOf(ConnectivityKind::wifi, ServerConnectionStatus::connected, someConnectionData())));
        QCOMPARE(tray.icon()->icon().cacheKey(), picture);
        QCOMPARE(tray.icon()->icon().pixmap(QSize(64, 64)).toImage().pixelColor(6, 32), kRingGreen);
    }

    void menuShowsTheWindowAndQuits() {
        host::StatusTray tray(ConnectionStatusFeed::instance(), [] { return true; });
        QMenu *menu = tray.icon()->contextMenu();
        QVERIFY(menu != nullptr);
        const QList<QAction *> actions = menu->actions();
        // Exactly two menu actions, show first and quit second.
        QCOMPARE(actions.size(), 2);
        QCOMPARE(actions[0]->text(), QStringLiteral("Show Corvane"));
        QCOMPARE(actions[1]->text(), QStringLiteral("Quit Corvane"));

        QSignalSpy shows(&tray, &host::StatusTray::showWindowRequested);
        QSignalSpy quits(&tray, &host::StatusTray::quitRequested);
        actions[0]->trigger();
        QCOMPARE(shows.size(), 1);
        QCOMPARE(quits.size(), 0);
        // A plain activation (Trigger) also asks for the window.
        Q_EMIT tray.icon()->activated(QSystemTrayIcon::Trigger);
        QCOMPARE(shows.size(), 2);
        // The context-menu click itself does not bring the window up.
        Q_EMIT tray.icon()->activated(QSystemTrayIcon::Context);
        QCOMPARE(shows.size(), 2);
        actions[1]->trigger();
        QCOMPARE(quits.size(), 1);
    }

    // The client loads its language after the icon is up; the texts follow.
    void textsFollowTheLanguageLoadedLater() {
        // Without the translator the tray starts with the raw text keys.
        QCoreApplication::removeTranslator(&m_l10n);
        host::StatusTray tray(ConnectionStatusFeed::instance(), [] { return true; });
        QCOMPARE(tray.icon()->contextMenu()->actions().at(0)->text(), QStringLiteral("tray.show"));
        // The check right after installation shows the tray picks up the change without an
        // event-loop turn.
        QCoreApplication::installTranslator(&m_l10n);
        QCOMPARE(tray.icon()->contextMenu()->actions().at(0)->text(), QStringLiteral("Show Corvane"));
        QCOMPARE(tray.icon()->toolTip(), QStringLiteral("Corvane\nNot signed in"));
    }
};

QTEST_MAIN(TestStatusTray)
#include "tst_status_tray.moc"
