/*
 * Checks the status-area icon: how a connection summary maps to a tray state, colour and tool tip,
 * what the drawn ring looks like, and how StatusTray follows the feed, reuses its pictures and
 * offers its menu. m_feed drives the cases; setting sign-in and a ConnectionDataView on it reaches
 * StatusTray through m_connection, and init() clears it so each case starts signed out. Pictures
 * are checked pixel by pixel at 64 px and by shape in grey at 16, 22 and 32 px.
 */
#include "connection_fixtures.h"
#include "core/localization/app_localization.h"
#include "corvane_client/connection_summary.h"
#include "features/general/connection_data_view_mapper.h"
#include "features/general/connection_status_feed.h"
#include "host/status_tray.h"
#include "system_language.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>

using namespace corvane;
using namespace corvane::testing;
using host::TrayConnectionState;

// Lets data columns carry an optional record, unset meaning no record yet, and a tray state.
Q_DECLARE_METATYPE(std::optional<corvane::DeviceConnectionData>)
Q_DECLARE_METATYPE(corvane::host::TrayConnectionState)

namespace {
// The exact colours the cases expect from the presentation and on the drawn ring.
const QColor kRingRed = QColor::fromRgba(0xFFC63031);
const QColor kRingGreen = QColor::fromRgba(0xFF26BF6A);
const QColor kLightPending = QColor::fromRgba(0xFF868686);

// Where a picture has ink once turned to grey: opaque, and at least half-way from the white disc to the
// darkest grey of the picture. Only the greys are read, and only against the picture's own darkest, so
// two pictures that differ by colour alone have the same ink.
QList<bool> inkOf(const QImage &picture) {
    // ARGB32 so pixel() carries alpha, whatever the source format.
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    // The darkest grey among fully opaque pixels; a picture with none stays at 255.
    int darkest = 255;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) == 255)
                darkest = std::min(darkest, qGray(image.pixel(x, y)));
    QList<bool> ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ink.append(qAlpha(image.pixel(x, y)) >= 128 && qGray(image.pixel(x, y)) <= (255 + darkest) / 2);
    return ink;
}

// Pixels inked in one picture and not in the other.
int inkDifference(const QList<bool> &a, const QList<bool> &b) {
    // Both lists come from pictures of one size, so index i is the same pixel in each.
    int differ = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        differ += a[i] != b[i] ? 1 : 0;
    return differ;
}

int inkCount(const QList<bool> &ink) {
    return int(ink.count(true));
}
} // namespace

// Each case builds its own StatusTray on m_connection; m_feed is shared between cases and cleared
// in init().
class TestStatusTray : public QObject {
    Q_OBJECT

    testing::SystemLanguage m_language;
    ConnectionStatusFeed m_feed;
    ConnectionSummaryFeed m_connection{m_feed};

private Q_SLOTS:
    void initTestCase() {
        // The expected tool tips begin with Corvane; the name is set before any tray is built.
        QCoreApplication::setApplicationName(QStringLiteral("Corvane"));
        m_language.install();
    }
    // Cleared before each case so one case's sign-in or view does not leak into the next.
    void init() { m_feed.clear(); }
    void cleanupTestCase() {
        m_feed.clear();
        m_language.remove();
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
        // No record: presentation() then uses a default-constructed view.
        const std::optional<DeviceConnectionData> none;

        QTest::newRow("signed out") << false << none << T::offline << kRingRed
                                    << QStringLiteral("Corvane\nNot signed in");
        // A record left over from the page does not outlive signing out.
        QTest::newRow("signed out, stale record")
            << false << std::optional(dataOf(C::wifi, S::connected, someConnectionData())) << T::offline
            << kRingRed << QStringLiteral("Corvane\nNot signed in");
        // Signed in with no record yet shows connecting, in the pending grey rather than red.
        QTest::newRow("signed in, no record yet") << true << none << T::connecting << kLightPending
                                                  << QStringLiteral("Corvane\nConnecting to the server…");
        QTest::newRow("no network") << true << std::optional(dataOf(C::none, S::waitingToRetry)) << T::offline
                                    << kRingRed << QStringLiteral("Corvane\nNo network");
        QTest::newRow("server gone") << true << std::optional(dataOf(C::ethernet, S::disconnected))
                                     << T::offline << kRingRed
                                     << QStringLiteral("Corvane\nNot connected to the server");
        // Connecting with a record shows red, unlike the row without a record: the colour follows
        // the record.
        QTest::newRow("connecting") << true << std::optional(dataOf(C::wifi, S::connecting)) << T::connecting
                                    << kRingRed << QStringLiteral("Corvane\nConnecting to the server…");
        QTest::newRow("waiting to retry")
            << true << std::optional(dataOf(C::wifi, S::waitingToRetry)) << T::connecting << kRingRed
            << QStringLiteral("Corvane\nConnecting to the server…");
        // Connected without connection data still shows the pending grey.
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
        // An unset record becomes an empty view, as before the first update arrives.
        const ConnectionDataView view = record ? ConnectionDataView(*record) : ConnectionDataView();
        // ConnectionSummary::of combines view and sign-in; trayPresentationOf derives state,
        // colour and tool tip from that summary alone.
        const host::TrayPresentation shown = host::trayPresentationOf(ConnectionSummary::of(view, signedIn));
        QTEST(shown.state, "state");
        QTEST(shown.color, "color");
        QTEST(shown.toolTip, "toolTip");
        // The same colour as the General tab's ring wherever the tab shows one.
        if (signedIn && record)
            QCOMPARE(shown.color, view.ringColor());
    }

    void iconIsARingInTheGivenColour_data() {
        QTest::addColumn<TrayConnectionState>("state");
        QTest::addColumn<QColor>("color");
        QTest::newRow("connected") << TrayConnectionState::connected << kRingGreen;
        QTest::newRow("connecting") << TrayConnectionState::connecting << kLightPending;
        QTest::newRow("offline") << TrayConnectionState::offline << kRingRed;
    }
    void iconIsARingInTheGivenColour() {
        QFETCH(TrayConnectionState, state);
        QFETCH(QColor, color);
        const QIcon icon = host::trayIconOf(state, color);
        // 64 px leaves room for the fixed probe points below.
        const QImage image = icon.pixmap(QSize(64, 64)).toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(image.size(), QSize(64, 64));
        // Half-way through the ring on the left edge, which every state draws.
        QCOMPARE(image.pixelColor(6, 32), color);
        // White just inside the ring, nothing outside it.
        QCOMPARE(image.pixelColor(13, 32), QColor(Qt::white));
        // The corner is transparent: the ring does not fill the square.
        QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
        // Ring and symbol in the ring's colour: every opaque pixel is that colour, white, or a blend.
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                if (pixel.alpha() < 255)
                    continue;
                const int ink[] = {color.red(), color.green(), color.blue()};
                const int seen[] = {pixel.red(), pixel.green(), pixel.blue()};
                // How far from white towards the colour, read on the channel that moves the most.
                const int most = int(std::min_element(std::begin(ink), std::end(ink)) - std::begin(ink));
                const qreal t = qreal(255 - seen[most]) / (255 - ink[most]);
                for (int channel = 0; channel < 3; ++channel)
                    QVERIFY2(qAbs(seen[channel] - (255 - t * (255 - ink[channel]))) <= 3,
                             qPrintable(QStringLiteral("%1,%2 is %3").arg(x).arg(y).arg(pixel.name())));
            }
        }
        // The icon also renders at exactly the usual tray sizes.
        for (const int size : {16, 22, 32})
            QCOMPARE(icon.pixmap(QSize(size, size)).size(), QSize(size, size));
    }

    // The three states differ by shape, not by colour alone: turned to grey, any two pictures differ in
    // a good part of their ink at every tray size, in the colours they are shown in and in one colour.
    void statesDifferInGrey_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("oneColour");
        for (const int size : {16, 22, 32}) {
            QTest::addRow("%d px, their colours", size) << size << false;
            // All red removes colour as a cue, so only the drawn shape separates the states.
            QTest::addRow("%d px, all red", size) << size << true;
        }
    }
    void statesDifferInGrey() {
        QFETCH(int, size);
        QFETCH(bool, oneColour);
        const QList<std::pair<TrayConnectionState, QColor>> shown = {
            {TrayConnectionState::connected, kRingGreen},
            {TrayConnectionState::connecting, kLightPending},
            {TrayConnectionState::offline, kRingRed},
        };
        // The measure itself is blind to colour: one state in two colours has one ink.
        const auto picture = [size](TrayConnectionState state, const QColor &color) {
            return host::trayIconOf(state, color).pixmap(QSize(size, size)).toImage();
        };
        // The same state in green and in red must give identical ink, or the measure would count
        // colour as shape.
        QCOMPARE(inkDifference(inkOf(picture(TrayConnectionState::connected, kRingGreen)),
                               inkOf(picture(TrayConnectionState::connected, kRingRed))),
                 0);
        QList<QList<bool>> inks;
        for (const auto &[state, color] : shown)
            inks.append(inkOf(picture(state, oneColour ? kRingRed : color)));
        // Each pair of states is checked once: (0,1), (0,2) and (1,2).
        for (qsizetype a = 0; a < inks.size(); ++a) {
            for (qsizetype b = a + 1; b < inks.size(); ++b) {
                const int differ = inkDifference(inks[a], inks[b]);
                // At least 15% of the larger ink count, and never fewer than 6 pixels: with 200
                // and 160 inked pixels, 30 must differ; with 30 and 20, 450 / 100 gives 4 and the
                // floor of 6 applies.
                const int least = std::max(inkCount(inks[a]), inkCount(inks[b])) * 15 / 100;
                QVERIFY2(differ >= std::max(least, 6),
                         qPrintable(QStringLiteral("states %1 and %2 differ in %3 pixels of ink")
                                        .arg(a)
                                        .arg(b)
                                        .arg(differ)));
            }
        }
    }

    // Not a check: with CORVANE_SCREENSHOT_DIR set, writes the pictures at each tray size for looking at.
    void writeIconsForLooking() {
        const QString folder = qEnvironmentVariable("CORVANE_SCREENSHOT_DIR");
        if (folder.isEmpty())
            QSKIP("CORVANE_SCREENSHOT_DIR is not set");
        // connecting_red shows the connecting shape in the red it takes once a record exists.
        const QList<std::pair<const char *, std::pair<TrayConnectionState, QColor>>> shown = {
            {"connected", {TrayConnectionState::connected, kRingGreen}},
            {"connecting", {TrayConnectionState::connecting, kLightPending}},
            {"connecting_red", {TrayConnectionState::connecting, kRingRed}},
            {"offline", {TrayConnectionState::offline, kRingRed}},
        };
        for (const auto &[name, look] : shown) {
            for (const int size : {16, 22, 32}) {
                // Files are named by state and size, such as tray_offline_16.png, in the given
                // folder.
                const QString path = QDir(folder).filePath(
                    QStringLiteral("tray_%1_%2.png").arg(QLatin1String(name)).arg(size));
                QVERIFY(host::trayIconOf(look.first, look.second).pixmap(QSize(size, size)).save(path));
            }
        }
    }

    void noStatusAreaShowsNothingAndFollowsNothing() {
        int asked = 0;
        host::StatusTray tray(m_connection, [&asked] {
            ++asked;
            return false;
        });
        // The status-area check runs once, when the tray is built.
        QCOMPARE(asked, 1);
        // Without a status area no icon exists at all.
        QVERIFY(tray.icon() == nullptr);
        m_feed.setSignedIn(true);
        m_feed.setView(
            ConnectionDataView(dataOf(ConnectivityKind::wifi, ServerConnectionStatus::connecting)));
        QVERIFY(tray.icon() == nullptr);
        // presentation() stays default even after the feed reports a connection: the tray does not
        // follow the feed.
        QCOMPARE(tray.presentation(), host::TrayPresentation());
    }

    void iconFollowsTheFeed() {
        host::StatusTray tray(m_connection, [] { return true; });
        QVERIFY(tray.icon() != nullptr);
        // A fresh tray starts from the cleared feed, so signed out.
        QCOMPARE(tray.icon()->toolTip(), QStringLiteral("Corvane\nNot signed in"));
        QCOMPARE(tray.presentation().state, TrayConnectionState::offline);

        auto &feed = m_feed;
        feed.setSignedIn(true);
        feed.setView(ConnectionDataView(
            dataOf(ConnectivityKind::wifi, ServerConnectionStatus::connected, someConnectionData())));
        QCOMPARE(tray.presentation().state, TrayConnectionState::connected);
        QCOMPARE(tray.icon()->toolTip(),
                 QStringLiteral("Corvane\nConnected to the server\nIP address: 203.0.113.7"));
        // Pixel (6, 32) lies mid-ring on the left edge, the same probe as in
        // iconIsARingInTheGivenColour.
        QCOMPARE(tray.icon()->icon().pixmap(QSize(64, 64)).toImage().pixelColor(6, 32), kRingGreen);

        feed.setView(
            ConnectionDataView(dataOf(ConnectivityKind::none, ServerConnectionStatus::waitingToRetry)));
        QCOMPARE(tray.presentation().state, TrayConnectionState::offline);
        QCOMPARE(tray.icon()->icon().pixmap(QSize(64, 64)).toImage().pixelColor(6, 32), kRingRed);

        // Clearing the feed signs out again, and the tool tip follows.
        feed.clear();
        QCOMPARE(tray.icon()->toolTip(), QStringLiteral("Corvane\nNot signed in"));
    }

    // A new address changes the tool tip only: the picture, and what the status area reads of it, stay.
    void newAddressKeepsThePicture() {
        host::StatusTray tray(m_connection, [] { return true; });
        auto &feed = m_feed;
        feed.setSignedIn(true);
        feed.setView(ConnectionDataView(
            dataOf(ConnectivityKind::wifi, ServerConnectionStatus::connected, someConnectionData())));
        // cacheKey identifies the icon's picture; an equal key means the same picture was kept.
        const qint64 picture = tray.icon()->icon().cacheKey();

        feed.setView(ConnectionDataView(dataOf(ConnectivityKind::wifi, ServerConnectionStatus::connected,
                                               ConnectionData({.ip = QStringLiteral("198.51.100.20")}))));
        QCOMPARE(tray.icon()->toolTip(),
                 QStringLiteral("Corvane\nConnected to the server\nIP address: 198.51.100.20"));
        QCOMPARE(tray.icon()->icon().cacheKey(), picture);

        feed.setView(
            ConnectionDataView(dataOf(ConnectivityKind::none, ServerConnectionStatus::waitingToRetry)));
        // A new state and colour give a new picture.
        QVERIFY(tray.icon()->icon().cacheKey() != picture);
        QCOMPARE(tray.icon()->icon().pixmap(QSize(64, 64)).toImage().pixelColor(6, 32), kRingRed);

        // Back to a colour shown before: the picture of then, not one more for the picture cache to keep.
        feed.setView(ConnectionDataView(
            dataOf(ConnectivityKind::wifi, ServerConnectionStatus::connected, someConnectionData())));
        // Returning to green connected gives back the earlier key, so the earlier picture is
        // reused rather than drawn again.
        QCOMPARE(tray.icon()->icon().cacheKey(), picture);
        QCOMPARE(tray.icon()->icon().pixmap(QSize(64, 64)).toImage().pixelColor(6, 32), kRingGreen);
    }

    // Offline and connecting share the red: the state alone changes the picture.
    void newStateInTheSameColourChangesThePicture() {
        host::StatusTray tray(m_connection, [] { return true; });
        auto &feed = m_feed;
        feed.setSignedIn(true);
        feed.setView(
            ConnectionDataView(dataOf(ConnectivityKind::ethernet, ServerConnectionStatus::disconnected)));
        QCOMPARE(tray.presentation().state, TrayConnectionState::offline);
        const qint64 offline = tray.icon()->icon().cacheKey();

        feed.setView(
            ConnectionDataView(dataOf(ConnectivityKind::ethernet, ServerConnectionStatus::connecting)));
        QCOMPARE(tray.presentation().state, TrayConnectionState::connecting);
        QCOMPARE(tray.presentation().color, kRingRed);
        QVERIFY(tray.icon()->icon().cacheKey() != offline);
        const QImage connecting = tray.icon()->icon().pixmap(QSize(32, 32)).toImage();
        // The tray's picture equals the one trayIconOf draws for the same state and colour.
        QCOMPARE(connecting,
                 host::trayIconOf(TrayConnectionState::connecting, kRingRed).pixmap(QSize(32, 32)).toImage());

        feed.setView(
            ConnectionDataView(dataOf(ConnectivityKind::ethernet, ServerConnectionStatus::disconnected)));
        // Back to offline, the first offline picture returns.
        QCOMPARE(tray.icon()->icon().cacheKey(), offline);
    }

    void menuShowsTheWindowAndQuits() {
        host::StatusTray tray(m_connection, [] { return true; });
        QMenu *menu = tray.icon()->contextMenu();
        QVERIFY(menu != nullptr);
        const QList<QAction *> actions = menu->actions();
        // Without offerStartAtLogin the menu has only two actions.
        QCOMPARE(actions.size(), 2);
        QCOMPARE(actions[0]->text(), QStringLiteral("Show Corvane"));
        QCOMPARE(actions[1]->text(), QStringLiteral("Quit Corvane"));

        QSignalSpy shows(&tray, &host::StatusTray::showWindowRequested);
        QSignalSpy quits(&tray, &host::StatusTray::quitRequested);
        actions[0]->trigger();
        QCOMPARE(shows.size(), 1);
        QCOMPARE(quits.size(), 0);
        // A plain click on the icon, reported as Trigger, also asks for the window.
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
        // With the language removed before the tray is built, texts show as their keys, such as
        // tray.show.
        m_language.remove();
        host::StatusTray tray(m_connection, [] { return true; });
        QCOMPARE(tray.icon()->contextMenu()->actions().at(0)->text(), QStringLiteral("tray.show"));
        // Installing the language afterwards retranslates the existing menu and tool tip without
        // rebuilding the tray.
        m_language.install();
        QCOMPARE(tray.icon()->contextMenu()->actions().at(0)->text(), QStringLiteral("Show Corvane"));
        QCOMPARE(tray.icon()->toolTip(), QStringLiteral("Corvane\nNot signed in"));
    }
};

// Creates the application object that the icon, menus and pixmaps need.
QTEST_MAIN(TestStatusTray)
#include "tst_status_tray.moc"
