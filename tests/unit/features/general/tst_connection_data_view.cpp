/*
 * Checks how ConnectionDataViewMapper and the ConnectionDataView model turn a device's connection
 * state into what the connection tab shows: the status text key, the loader flags, the ring colour
 * and key in each theme, the line on why it is offline, and the location, flag and address on the
 * card. Each data-driven test builds a state with dataOf and someConnectionData from the fixtures,
 * changing single fields through copyWith. The static mapper functions and the view model are
 * compared against the same expected values, so the two cannot disagree unnoticed. Every reason
 * key that should show text is also looked up in an English AppLocalization, to prove that a
 * translation exists.
 */
#include "app_theme/app_colors_theme.h"
#include "connection_fixtures.h"
#include "core/localization/app_localization.h"
#include "features/general/connection_data_view_mapper.h"

#include <QTest>

using namespace corvane;
using namespace corvane::testing;
using C = ConnectivityKind;
using S = ServerConnectionStatus;
using L = ConnectionLossCause;

// Registers these enums with the meta-type system, so they can serve as QTest data columns and be
// read with QFETCH.
Q_DECLARE_METATYPE(corvane::ConnectionLossCause)
Q_DECLARE_METATYPE(corvane::SessionRenewalFault)

namespace {
// Expected ring colours as opaque ARGB values. As the rows show, the light and dark greys differ
// between themes, while the red and the green are the same in both.
const QColor red = QColor::fromRgba(0xFFC63031);
const QColor green = QColor::fromRgba(0xFF26BF6A);
const QColor lightGrey = QColor::fromRgba(0xFF868686);
const QColor darkGrey = QColor::fromRgba(0xFF767676);
} // namespace

class TestConnectionDataView : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Every combination the tab can be in; "ring" colours are those of the light theme.
    void rules_data() {
        QTest::addColumn<ConnectivityKind>("connectivity");
        QTest::addColumn<ServerConnectionStatus>("status");
        QTest::addColumn<bool>("hasData");
        QTest::addColumn<QString>("statusKey");
        QTest::addColumn<bool>("statusLoader");
        QTest::addColumn<QColor>("lightRing");
        QTest::addColumn<QColor>("darkRing");
        QTest::addColumn<bool>("ringLoader");
        QTest::addColumn<QString>("ringKey");
        QTest::addColumn<bool>("cardShown");

        const QString none = QStringLiteral("generalScreen.internetConnectionNone");
        const QString noServer = QStringLiteral("generalScreen.noServerConnection");
        const QString connecting = QStringLiteral("generalScreen.connectingToTheServer");
        const QString connected = QStringLiteral("generalScreen.connectedToTheServer");
        const QString netOff = QStringLiteral("generalScreen.internedNotConnected");
        const QString netOn = QStringLiteral("generalScreen.internedConnected");

        // Each row gives the network kind, the server status and whether connection data is held,
        // then the expected status key, status loader, light and dark ring, ring loader, ring key
        // and card. With no network the status says so whatever the server does, and the ring
        // stays red.
        QTest::newRow("none, disconnected")
            << C::none << S::disconnected << false << none << false << red << red << false << netOff << true;
        QTest::newRow("none, waiting to retry") << C::none << S::waitingToRetry << false << none << false
                                                << red << red << false << netOff << true;
        // The status loader spins while a connection is being made, and the card stays hidden
        // meanwhile.
        QTest::newRow("none, connecting")
            << C::none << S::connecting << false << none << true << red << red << false << netOff << false;
        // Connected but still without data: the ring loader waits for the data and the card is not
        // shown.
        QTest::newRow("none, connected, no data")
            << C::none << S::connected << false << none << false << red << red << true << netOff << false;
        // Once data is held, the card shows even with no network, and the ring loader stops.
        QTest::newRow("none, connected, data")
            << C::none << S::connected << true << none << false << red << red << false << netOff << true;
        QTest::newRow("wifi, disconnected") << C::wifi << S::disconnected << false << noServer << false << red
                                            << red << false << netOn << true;
        // Data kept from before changes nothing while disconnected: still the no-server key, a red
        // ring and the card.
        QTest::newRow("wifi, disconnected, data kept") << C::wifi << S::disconnected << true << noServer
                                                       << false << red << red << false << netOn << true;
        QTest::newRow("ethernet, connecting") << C::ethernet << S::connecting << false << connecting << true
                                              << red << red << false << netOn << false;
        // Waiting to retry reads as connecting once a network is there, with the status loader on;
        // without a network the same status gives no loader.
        QTest::newRow("other, waiting to retry") << C::other << S::waitingToRetry << false << connecting
                                                 << true << red << red << false << netOn << false;
        // Connected with no data, the ring is grey, a different grey in each theme, and not yet
        // green.
        QTest::newRow("wifi, connected, no data") << C::wifi << S::connected << false << connected << false
                                                  << lightGrey << darkGrey << true << netOn << false;
        // Green appears only once connected and holding data.
        QTest::newRow("vpn, connected, data") << C::vpn << S::connected << true << connected << false << green
                                              << green << false << netOn << true;
    }
    void rules() {
        QFETCH(ConnectivityKind, connectivity);
        QFETCH(ServerConnectionStatus, status);
        QFETCH(bool, hasData);
        const auto data =
            dataOf(connectivity, status, hasData ? std::optional(someConnectionData()) : std::nullopt);
        // The colour comes from the theme object passed in, so one state yields the ring of both
        // themes.
        theme::AppLightColors light;
        theme::AppDarkColors dark;

        QTEST(ConnectionDataViewMapper::statusLocalKey(data), "statusKey");
        QTEST(ConnectionDataViewMapper::internetConnectionLocalKey(data), "ringKey");
        QTEST(ConnectionDataViewMapper::color(data, light), "lightRing");
        QTEST(ConnectionDataViewMapper::color(data, dark), "darkRing");

        // The view model QML binds to says the same, its ring in the theme in use (light).
        const ConnectionDataView view(data);
        QVERIFY(view.isValid());
        QTEST(view.statusKey(), "statusKey");
        QTEST(view.statusLoader(), "statusLoader");
        QTEST(view.ringColor(), "lightRing");
        // ringColorIn takes another theme by pointer, so the dark ring can be checked from the
        // same view.
        QTEST(view.ringColorIn(&dark), "darkRing");
        QTEST(view.ringLoader(), "ringLoader");
        QTEST(view.ringKey(), "ringKey");
        QTEST(view.cardShown(), "cardShown");
    }

    // The backend answered the device status with its error: nothing was reported, so the ring must
    // not wear the success colour, nor wait for a status that is not coming.
    void backendErrorIsNotShownAsSuccess() {
        // The fourth argument of dataOf marks the backend's error, here while connected and with
        // no data yet.
        const auto data = dataOf(C::wifi, S::connected, std::nullopt, true);
        theme::AppLightColors light;
        theme::AppDarkColors dark;
        QCOMPARE(ConnectionDataViewMapper::color(data, light), lightGrey);
        QCOMPARE(ConnectionDataViewMapper::color(data, dark), darkGrey);
        const ConnectionDataView view(data);
        QVERIFY(!view.ringLoader());
        QVERIFY(!view.statusLoader());
        // Instead of a wait, the reason line names the server error.
        QCOMPARE(view.whyOfflineKey(), QStringLiteral("generalScreen.whyOffline.serverError"));
    }

    // The line under the status: the network first, then what the backend said while connected, else
    // the cause of the last loss. "" is no line.
    void whyOffline_data() {
        QTest::addColumn<ConnectivityKind>("connectivity");
        QTest::addColumn<ServerConnectionStatus>("status");
        QTest::addColumn<bool>("hasData");
        QTest::addColumn<bool>("serverException");
        QTest::addColumn<ConnectionLossCause>("cause");
        QTest::addColumn<QString>("reason");

        // Each row gives the network, the status, whether data is held, whether the backend
        // answered with an error and the last loss cause, then the reason the test turns into a
        // full key below.
        QTest::newRow("all well") << C::wifi << S::connected << true << false << L::none << QString();
        // Once connected with data, an earlier loss cause no longer shows.
        QTest::newRow("all well again after a loss")
            << C::wifi << S::connected << true << false << L::refused << QString();
        QTest::newRow("before the first connection")
            << C::wifi << S::connecting << false << false << L::none << QString();
        // Disconnected with no cause recorded counts as closed on purpose, so no line shows.
        QTest::newRow("closed on purpose")
            << C::wifi << S::disconnected << false << false << L::none << QString();
        QTest::newRow("no network") << C::none << S::waitingToRetry << false << false << L::networkLost
                                    << QStringLiteral("noNetwork");
        QTest::newRow("no network wins over the loss")
            << C::none << S::waitingToRetry << false << false << L::refused << QStringLiteral("noNetwork");
        // No network outranks even a live connection that holds data.
        QTest::newRow("no network, still connected")
            << C::none << S::connected << true << false << L::none << QStringLiteral("noNetwork");
        // A networkLost cause is dropped once the network is back, while other causes keep showing
        // during connecting, as the refused and proxy rows show.
        QTest::newRow("network back, reconnecting")
            << C::wifi << S::connecting << false << false << L::networkLost << QString();
        QTest::newRow("refused") << C::wifi << S::waitingToRetry << false << false << L::refused
                                 << QStringLiteral("serverRefused");
        QTest::newRow("refused, trying again") << C::ethernet << S::connecting << false << false << L::refused
                                               << QStringLiteral("serverRefused");
        QTest::newRow("timed out") << C::wifi << S::waitingToRetry << false << false << L::timedOut
                                   << QStringLiteral("serverTimedOut");
        QTest::newRow("name not found") << C::wifi << S::waitingToRetry << false << false << L::hostNotFound
                                        << QStringLiteral("serverNotFound");
        QTest::newRow("unreachable") << C::vpn << S::waitingToRetry << false << false << L::unreachable
                                     << QStringLiteral("serverUnreachable");
        QTest::newRow("ended by the backend") << C::wifi << S::waitingToRetry << false << false
                                              << L::closedByServer << QStringLiteral("serverClosed");
        QTest::newRow("unreadable message") << C::wifi << S::waitingToRetry << false << false
                                            << L::unreadableMessage << QStringLiteral("unreadableMessage");
        QTest::newRow("upgrade refused") << C::wifi << S::waitingToRetry << false << false
                                         << L::upgradeRefused << QStringLiteral("sessionRefused");
        QTest::newRow("credentials refused")
            << C::wifi << S::connecting << false << false << L::authenticationRefused
            << QStringLiteral("authenticationRefused");
        QTest::newRow("ping not answered") << C::wifi << S::waitingToRetry << false << false
                                           << L::noPingAnswer << QStringLiteral("noPingAnswer");
        QTest::newRow("the proxy wants credentials")
            << C::wifi << S::waitingToRetry << false << false << L::proxyAuthenticationRequired
            << QStringLiteral("proxyAuthenticationRequired");
        QTest::newRow("the proxy wants credentials, trying again")
            << C::ethernet << S::connecting << false << false << L::proxyAuthenticationRequired
            << QStringLiteral("proxyAuthenticationRequired");
        QTest::newRow("the proxy fails") << C::wifi << S::waitingToRetry << false << false << L::proxyFailed
                                         << QStringLiteral("proxyFailed");
        QTest::newRow("no network wins over the proxy") << C::none << S::waitingToRetry << false << false
                                                        << L::proxyFailed << QStringLiteral("noNetwork");
        QTest::newRow("connected through the proxy again")
            << C::wifi << S::connected << true << false << L::proxyFailed << QString();
        // A backend error while connected without data gives its own reason.
        QTest::newRow("the backend's error")
            << C::wifi << S::connected << false << true << L::none << QStringLiteral("serverError");
        // Connected with no data and no backend error waits for the device status; the
        // closedByServer cause does not show here.
        QTest::newRow("no device status yet")
            << C::wifi << S::connected << false << false << L::closedByServer
            << QStringLiteral("waitingForDeviceStatus");
    }
    void whyOffline() {
        QFETCH(ConnectivityKind, connectivity);
        QFETCH(ServerConnectionStatus, status);
        QFETCH(bool, hasData);
        QFETCH(bool, serverException);
        QFETCH(ConnectionLossCause, cause);
        QFETCH(QString, reason);
        // copyWith replaces only the loss cause on top of the fixture's state.
        const auto data =
            dataOf(connectivity, status, hasData ? std::optional(someConnectionData()) : std::nullopt,
                   serverException)
                .copyWith([cause](DeviceConnectionData::Fields &f) { f.lossCause = cause; });
        // An empty reason means no line, expected as an empty key rather than the bare prefix.
        const QString key =
            reason.isEmpty() ? QString() : QStringLiteral("generalScreen.whyOffline.") + reason;

        QCOMPARE(ConnectionDataViewMapper::whyOfflineLocalKey(data), key);
        QCOMPARE(ConnectionDataView(data).whyOfflineKey(), key);
        // Each non-empty key must have an English text; the check treats a result equal to the key
        // itself as a missing text.
        if (!key.isEmpty()) {
            AppLocalization l10n;
            l10n.load(QLocale(QLocale::English, QLocale::UnitedStates));
            QVERIFY2(l10n.translate(key) != key, qPrintable(key));
        }
    }

    // While the session is renewed the line names the server that holds it up; a loss on the way to
    // the server still says more.
    void whyOfflineWhileRenewing_data() {
        // Every row runs on wifi, waiting to retry, with no data and no backend error, varying
        // only the renewal flag, its fault and the loss cause.
        QTest::addColumn<bool>("renewing");
        QTest::addColumn<SessionRenewalFault>("fault");
        QTest::addColumn<ConnectionLossCause>("cause");
        QTest::addColumn<QString>("reason");
        using F = SessionRenewalFault;
        // With no fault, a renewal under way replaces the authenticationRefused cause with its own
        // line.
        QTest::newRow("renewal under way")
            << true << F::none << L::authenticationRefused << QStringLiteral("renewingSession");
        QTest::newRow("the identity server refuses the application")
            << true << F::identityServerRefusesClient << L::authenticationRefused
            << QStringLiteral("identityServerRefusesClient");
        QTest::newRow("the identity server fails")
            << true << F::identityServer << L::none << QStringLiteral("identityServerFails");
        // Each fault names its own server, even over an authenticationRefused cause.
        QTest::newRow("the backend does not take the renewal")
            << true << F::backend << L::authenticationRefused << QStringLiteral("backendRenewalFails");
        QTest::newRow("the proxy asks for credentials at the renewal")
            << true << F::proxyAuthenticationRequired << L::authenticationRefused
            << QStringLiteral("proxyAuthenticationRequired");
        QTest::newRow("the proxy fails at the renewal")
            << true << F::proxy << L::none << QStringLiteral("proxyFailed");
        // A refused connection on the way to the server outranks the renewal fault.
        QTest::newRow("a loss on the way wins")
            << true << F::identityServer << L::refused << QStringLiteral("serverRefused");
        // The renewal goes through the same proxy: the proxy is what holds it up.
        QTest::newRow("the proxy wins over the renewal")
            << true << F::identityServer << L::proxyAuthenticationRequired
            << QStringLiteral("proxyAuthenticationRequired");
        // Without a renewal the fault is ignored and the loss cause shows as usual.
        QTest::newRow("a fault without a renewal is old news")
            << false << F::identityServer << L::authenticationRefused
            << QStringLiteral("authenticationRefused");
    }
    void whyOfflineWhileRenewing() {
        QFETCH(bool, renewing);
        QFETCH(SessionRenewalFault, fault);
        QFETCH(ConnectionLossCause, cause);
        QFETCH(QString, reason);
        const auto data = dataOf(C::wifi, S::waitingToRetry, std::nullopt, false)
                              .copyWith([&](DeviceConnectionData::Fields &f) {
                                  f.lossCause = cause;
                                  f.isRenewingSession = renewing;
                                  f.renewalFault = fault;
                              });
        // Every row has a reason, so each key gets the translation check.
        const QString key = QStringLiteral("generalScreen.whyOffline.") + reason;
        QCOMPARE(ConnectionDataView(data).whyOfflineKey(), key);
        AppLocalization l10n;
        l10n.load(QLocale(QLocale::English, QLocale::UnitedStates));
        QVERIFY2(l10n.translate(key) != key, qPrintable(key));
    }

    void locationText_data() {
        // Optional city, country and country code, then the expected location (an invalid QVariant
        // for none) and the expected flag code.
        QTest::addColumn<std::optional<QString>>("city");
        QTest::addColumn<std::optional<QString>>("country");
        QTest::addColumn<std::optional<QString>>("code");
        QTest::addColumn<QVariant>("location");
        QTest::addColumn<QString>("flag");
        const std::optional<QString> none;
        const auto text = [](const char *value) {
            return std::optional(QString::fromUtf8(value));
        };
        QTest::newRow("city and country")
            << text("Zagreb") << text("Croatia") << text("HR") << QVariant(QStringLiteral("Zagreb, Croatia"))
            << QStringLiteral("HR");
        // A city alone stands by itself, with no comma.
        QTest::newRow("city only") << text("Zagreb") << none << none << QVariant(QStringLiteral("Zagreb"))
                                   << QString();
        // The flag code passes through as given, lower case kept.
        QTest::newRow("country only") << none << text("Croatia") << text("hr")
                                      << QVariant(QStringLiteral("Croatia")) << QStringLiteral("hr");
        // A code alone gives no location text, so the view's QVariant is invalid, but the flag is
        // still shown.
        QTest::newRow("code only: undefined, flag kept")
            << none << none << text("hr") << QVariant() << QStringLiteral("hr");
        QTest::newRow("nothing") << none << none << none << QVariant() << QString();
    }
    void locationText() {
        QFETCH(std::optional<QString>, city);
        QFETCH(std::optional<QString>, country);
        QFETCH(std::optional<QString>, code);
        QFETCH(QVariant, location);
        const auto connectionData = someConnectionData(city, country, code);
        const ConnectionDataView view(dataOf(C::wifi, S::connected, connectionData));
        QCOMPARE(view.location(), location);
        // The mapper's optional and the view's QVariant agree: there is a value exactly when the
        // location is valid.
        QCOMPARE(ConnectionDataViewMapper::locationText(connectionData).has_value(), location.isValid());
        QTEST(view.flagCode(), "flag");
        // The address comes from someConnectionData, whatever the location fields hold.
        QCOMPARE(view.ip(), QVariant(QStringLiteral("203.0.113.7")));
    }

    void noAddressMeansNothingToShow() {
        // Built without connection data: nothing drawn from the address shows.
        const ConnectionDataView view(dataOf(C::wifi, S::disconnected));
        QVERIFY(!view.ip().isValid());
        QVERIFY(!view.location().isValid());
        QVERIFY(view.flagCode().isEmpty());
        // Both mapper functions return an empty optional for no data.
        QVERIFY(!ConnectionDataViewMapper::locationText(std::nullopt));
        QVERIFY(!ConnectionDataViewMapper::flagCode(std::nullopt));

        // The default-constructed view holds no data; each getter falls back to its empty or
        // invalid form.
        const ConnectionDataView empty;
        QVERIFY(!empty.isValid());
        QVERIFY(!empty.cardShown());
        QVERIFY(!empty.ringColor().isValid());
        QVERIFY(empty.whyOfflineKey().isEmpty());
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, which is enough here because no
// window is created.
QTEST_GUILESS_MAIN(TestConnectionDataView)
#include "tst_connection_data_view.moc"
