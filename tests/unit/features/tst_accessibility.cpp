// Every page as an assistive tool reads it: through the accessibility interfaces of the loaded views,
// as a screen reader's bridge would ask for them, and the events the views raise.
#include "core/exceptions/app_exception.h"
#include "core/localization/app_localization.h"
#include "core/platform/diagnostics_export.h"
#include "core/platform/start_at_login_service.h"
#include "core/platform/start_at_login_setting.h"
#include "core/utils/engine_handover.h"
#include "corvane_client/screen_blocs.h"
#include "corvane_client/update_prompt.h"
#include "domain/auth/browser_sign_in.h"
#include "domain/connection/connection_repository.h"
#include "domain/connection/observe_connection_data_use_case.h"
#include "domain/device/fetch_devices_use_case.h"
#include "domain/user/get_current_user_use_case.h"
#include "domain/user/observe_user_use_case.h"
#include "fake_browser_sign_in.h"
#include "features/auth/sign_in_bloc.h"
#include "features/general/general_bloc.h"
#include "features/home/home_bloc.h"
#include "in_memory_stores.h"
#include "private_bus.h"
#include "screen_fixture.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusError>
#include <QGuiApplication>
#include <QMetaEnum>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSet>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <algorithm>
#include <memory>

using namespace corvane;
using corvane::testing::FakeBrowserSignIn;
using corvane::testing::FakeUseCase;
using corvane::testing::Gate;
using corvane::testing::ScreenFixture;

namespace {

// What the update handler saw: the event, the object it is about, and for a state change which states.
struct SeenEvent {
    QAccessible::Event type;
    QPointer<QObject> object;
    // Left empty for every event other than StateChanged.
    QAccessible::State changed;
};
// Global because the update handler is a plain function with no context of its own. init() and
// single tests clear it.
QList<SeenEvent> seenEvents;

// Installed as Qt's accessibility update handler. The object is kept by QPointer, so a later check
// sees null rather than a dangling pointer if the item has gone.
void recordEvent(QAccessibleEvent *event) {
    QAccessible::State changed;
    if (event->type() == QAccessible::StateChanged)
        changed = static_cast<QAccessibleStateChangeEvent *>(event)->changedStates();
    seenEvents.append({event->type(), event->object(), changed});
}

// Gives a role as its enum key, such as Button, so the fault paths are readable.
QString roleName(QAccessible::Role role) {
    return QString::fromLatin1(QMetaEnum::fromType<QAccessible::Role>().valueToKey(role));
}

// The desktop's accessibility bus as the X11 platform looks for it on the session bus: where the bus
// is (here the session bus itself) and that a screen reader runs.
class AccessibilityBus : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.a11y.Bus")

public:
    // Answers the bridge's question of where the accessibility bus is; the test passes the private
    // session bus's own address.
    AccessibilityBus(QObject *parent, QString address)
        : QDBusAbstractAdaptor(parent), m_address(std::move(address)) {}

public Q_SLOTS:
    // The slot's name is the D-Bus method name, because the adaptor exports it under that name.
    QString GetAddress() const { return m_address; }

private:
    QString m_address;
};

// Reports both the general flag and the screen reader flag as on, which is what the bridge waits
// for.
class AccessibilityStatus : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.a11y.Status")
    Q_PROPERTY(bool IsEnabled READ isEnabled)
    Q_PROPERTY(bool ScreenReaderEnabled READ isEnabled)

public:
    explicit AccessibilityStatus(QObject *parent) : QDBusAbstractAdaptor(parent) {}
    bool isEnabled() const { return true; }
};

// What a screen reader stops at or can press: controls, and in Qt Quick texts too.
bool isReachable(QAccessibleInterface *node) {
    // A focusable node counts at once; any other node counts only if it offers a press action.
    if (node->state().focusable)
        return true;
    QAccessibleActionInterface *actions = node->actionInterface();
    return actions && actions->actionNames().contains(QAccessibleActionInterface::pressAction());
}

// What the user operates.
bool isControl(QAccessibleInterface *node) {
    // Built once and shared by all calls.
    static const QSet<QAccessible::Role> roles{
        QAccessible::Button,   QAccessible::ButtonMenu,  QAccessible::MenuItem, QAccessible::PageTab,
        QAccessible::CheckBox, QAccessible::RadioButton, QAccessible::ComboBox, QAccessible::Link};
    // A node must be both focusable and in one of these roles, so a focusable text or a pressable
    // item of another role is not a control.
    return node->state().focusable && roles.contains(node->role());
}

// One reading of the tree below a window: every shown node, and what is wrong with its controls.
struct Reading {
    QList<QAccessibleInterface *> nodes;
    QStringList faults;

    // Starts at the window's own interface, with "window" as the root of every path.
    static Reading of(QWindow *window) {
        Reading reading;
        reading.walk(QAccessible::queryAccessibleInterface(window), QStringLiteral("window"));
        return reading;
    }

    // Sorted: the order of the tree is that of the items, not the order of reading.
    QStringList controlNames() const {
        QStringList names;
        for (QAccessibleInterface *node : nodes) {
            if (isControl(node))
                names.append(node->text(QAccessible::Name));
        }
        names.sort();
        return names;
    }

    // Returns the first match in tree order, or nullptr if there is none.
    QAccessibleInterface *find(QAccessible::Role role, const QString &name) const {
        for (QAccessibleInterface *node : nodes) {
            if (node->role() == role && node->text(QAccessible::Name) == name)
                return node;
        }
        return nullptr;
    }

    QList<QAccessibleInterface *> withRole(QAccessible::Role role) const {
        QList<QAccessibleInterface *> found;
        for (QAccessibleInterface *node : nodes) {
            if (node->role() == role)
                found.append(node);
        }
        return found;
    }

private:
    // An invalid or invisible node is skipped together with its whole subtree, so hidden pages add
    // neither nodes nor faults.
    void walk(QAccessibleInterface *node, const QString &path) {
        if (!node || !node->isValid() || node->state().invisible)
            return;
        nodes.append(node);
        // Each level of the path adds its role and, if it has one, its object name, as in
        // "…/Button#cancelSignIn", so a fault points at the item.
        const QString here = path + QLatin1Char('/') + roleName(node->role()) +
                             (node->object() && !node->object()->objectName().isEmpty()
                                  ? QLatin1Char('#') + node->object()->objectName()
                                  : QString());
        // Only reachable nodes are checked: each needs a non-blank name and a role other than
        // NoRole or Client.
        if (isReachable(node)) {
            if (node->text(QAccessible::Name).trimmed().isEmpty())
                faults.append(here + QStringLiteral(" has no name"));
            if (node->role() == QAccessible::NoRole || node->role() == QAccessible::Client)
                faults.append(here + QStringLiteral(" has no role of a control"));
        }
        for (int i = 0; i < node->childCount(); ++i)
            walk(node->child(i), here);
    }
};

// One view in a window of its own, made from a few lines of QML over the application's modules.
class Page {
public:
    // If creation fails, the root stays null and errors() holds the component's message. show()
    // then returns false, and the test prints that message.
    Page(QQmlEngine &engine, const QByteArray &qml, const QVariantMap &properties) {
        m_window.resize(1100, 800);
        QQmlComponent component(&engine);
        component.setData(qml, QUrl(QStringLiteral("qrc:/accessibility_test/Page.qml")));
        // In the window before its bindings run, as a page of the router is: a dialog finds the
        // window's overlay only then.
        m_root.reset(qobject_cast<QQuickItem *>(component.beginCreate(engine.rootContext())));
        if (!m_root) {
            m_errors = component.errorString();
            return;
        }
        // Initial properties are set between beginCreate and completeCreate, so they are there
        // before the bindings complete.
        component.setInitialProperties(m_root.get(), properties);
        m_root->setParentItem(m_window.contentItem());
        m_root->setSize(m_window.size());
        component.completeCreate();
        if (component.isError())
            m_errors = component.errorString();
    }

    // The item goes first, and a frame more lets the scene graph free what it showed.
    ~Page() {
        // The spy exists before the reset, so a frame swapped right after it is caught.
        QSignalSpy rendered(&m_window, &QQuickWindow::frameSwapped);
        m_root.reset();
        // A window that is not exposed renders no frame, so waiting for one would only time out.
        if (m_window.isExposed())
            rendered.wait(1000);
    }

    // False if there is no root, or if the window is never exposed or never becomes active within
    // QTest's wait.
    bool show() {
        if (!m_root)
            return false;
        m_window.show();
        if (!QTest::qWaitForWindowExposed(&m_window))
            return false;
        m_window.requestActivate();
        return QTest::qWaitForWindowActive(&m_window);
    }

    QString errors() const { return m_errors; }
    QQuickItem *root() const { return m_root.get(); }
    QQuickItem *item(const char *name) const {
        // Looks for the objectName among all the root's descendants and gives null when there is
        // no root.
        return m_root ? m_root->findChild<QQuickItem *>(QLatin1String(name)) : nullptr;
    }
    Reading read() { return Reading::of(&m_window); }

private:
    // Declared before m_root, so members destroyed in reverse order remove the root item before
    // its window.
    QQuickWindow m_window;
    std::unique_ptr<QQuickItem> m_root;
    QString m_errors;
};

QStringList sorted(QStringList names) {
    names.sort();
    return names;
}

// False when there is no node or it has no action interface; whether the action did anything is
// not reported.
bool press(QAccessibleInterface *node) {
    if (!node || !node->actionInterface())
        return false;
    node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    return true;
}

// ---- Fakes behind the pages' blocs.

struct FixedUserRepository final : UserRepository {
    // One fixed user, served both as a value and as a stream.
    LatestValueController<User> users{User({
        .hrmId = 1,
        .firstName = QStringLiteral("Mira"),
        .lastName = QStringLiteral("Kovac"),
        .email = QStringLiteral("mira.kovac@brasko-group.example"),
        .jobTitle = QStringLiteral("Accountant"),
        .linkProfilePicture = std::nullopt,
    })};
    User user() const override { return *users.value(); }
    Stream<User> userStream() const override { return users.stream(); }
};

struct FeedRepository final : ConnectionRepository {
    // Records added later reach the page through the stream; HomeView's constructor adds one.
    StreamController<DeviceConnectionData> records;
    Stream<DeviceConnectionData> observeConnectionData() const override { return records.stream(); }
};

// Two devices, none, or a failure.
struct FakeDevices final : DeviceRepository {
    // Makes `count` devices with ids from 1, of which only id 1 is the default.
    int count = 2;
    bool fails = false;

    QCoro::Task<QList<Device>> fetchDevices() override {
        // The throw is inside the coroutine, so it reaches the caller when the task is awaited.
        if (fails)
            throw AppException(QStringLiteral("The list is not there"));
        QList<Device> devices;
        for (int i = 1; i <= count; ++i) {
            const QString n = QString::number(i);
            devices.append(
                Device({.id = i,
                        .name = QStringLiteral("Device ") + n,
                        .serialNumber = QStringLiteral("SN-") + n,
                        .udid = std::nullopt,
                        .model = QStringLiteral("Model ") + n,
                        .system = OperatingSystem::macos,
                        .addedDate = Timestamp::fromIso8601OrThrow(QStringLiteral("2024-01-02T10:00:00Z")),
                        .lastUpdated = Timestamp::fromIso8601OrThrow(QStringLiteral("2024-02-01T09:05:00Z")),
                        .isDefault = i == 1}));
        }
        co_return devices;
    }
};

// Keeps the switch in memory, so a test can read it after pressing the menu entry.
struct FakeStartAtLogin final : StartAtLoginService {
    bool on = false;
    bool isEnabled() const override { return on; }
    void setEnabled(bool enabled) override { on = enabled; }
};

// The home page's content over real blocs: the user, a connection record, the devices from `devices`.
struct HomeView {
    ScreenFixture f;
    std::shared_ptr<FixedUserRepository> users = std::make_shared<FixedUserRepository>();
    std::shared_ptr<FeedRepository> feed = std::make_shared<FeedRepository>();
    std::shared_ptr<FakeDevices> devices = std::make_shared<FakeDevices>();
    ServiceLocator locator;
    // ScreenBlocs looks services up in this locator, which holds the router and the devices use
    // case registered below.
    ScreenBlocs screens{locator};
    HomeBloc *bloc = nullptr;
    GeneralBloc *general = nullptr;
    std::unique_ptr<Page> page;

    explicit HomeView(QQmlEngine &engine) {
        locator.registerSingleton<AppRouter>(f.router);
        // A factory, so every lookup makes a new use case over the same fake repository, and
        // values of count and fails set after construction still apply.
        locator.registerFactory<FetchDevicesUseCase>(
            [this] { return std::make_shared<FetchDevicesUseCase>(devices); });
        bloc = new HomeBloc(std::make_shared<GetCurrentUserUseCase>(users),
                            std::make_shared<ObserveUserUseCase>(users),
                            std::make_shared<FakeUseCase<void>>(), f.router);
        general = new GeneralBloc(std::make_shared<ObserveConnectionDataUseCase>(feed));
        // CppOwnership keeps QML from deleting the blocs; the destructor closes them instead.
        QQmlEngine::setObjectOwnership(bloc, QQmlEngine::CppOwnership);
        QQmlEngine::setObjectOwnership(general, QQmlEngine::CppOwnership);
        page = std::make_unique<Page>(
            engine, QByteArrayLiteral(R"(
            import QtQuick
            import Corvane.Features.Home
            HomeContent {})"),
            QVariantMap{{QStringLiteral("bloc"), QVariant::fromValue(bloc)},
                        {QStringLiteral("generalBloc"), QVariant::fromValue(general)},
                        {QStringLiteral("blocs"), QVariant::fromValue<BlocFactory *>(&screens)}});
        // A record added after the page exists gives the General tab connection data to show.
        feed->records.add(DeviceConnectionData({
            .connectivity = ConnectivityKind::wifi,
            .serverConnectionStatus = ServerConnectionStatus::connected,
            .connectionData = ConnectionData({.ip = QStringLiteral("203.0.113.7"),
                                              .location = Location({.city = QStringLiteral("Zagreb"),
                                                                    .country = QStringLiteral("Croatia"),
                                                                    .countryCode = QStringLiteral("hr")})}),
        }));
    }

    // The page goes first, so no view still holds the blocs when they are closed.
    ~HomeView() {
        page.reset();
        // The || stops early: if the home bloc does not go, the general bloc is not closed here.
        if (!testing::closeAndWaitGone(bloc) || !testing::closeAndWaitGone(general))
            qWarning("A bloc of the home page outlived its view");
    }

    // The tab's page once the devices have been asked for: "content", "empty" or "error".
    bool showsDevicesPage(const char *name) const {
        // Maps each key to the object name of its page, then polls within qWaitFor's default
        // timeout until that page is found and visible.
        return QTest::qWaitFor([this, name] {
            QQuickItem *tab = page->root()->property("tabScreen").value<QQuickItem *>();
            const QHash<QByteArray, QString> names{{"content", QStringLiteral("myDevicesContent")},
                                                   {"empty", QStringLiteral("myDevicesEmptyPage")},
                                                   {"error", QStringLiteral("myDevicesErrorPage")}};
            QQuickItem *shown = tab ? tab->findChild<QQuickItem *>(names.value(name)) : nullptr;
            return shown && shown->isVisible();
        });
    }
};

} // namespace

class TestAccessibility : public QObject {
    Q_OBJECT

    AppLocalization m_localization;
    // A private dbus-daemon whose address is made the session bus.
    testing::PrivateBus m_bus;
    // Carries the two adaptors that are exported on the accessibility bus's object path.
    QObject m_accessibilityBus;
    // Before the engine, which goes first.
    StartAtLoginSetting m_startAtLoginSetting{nullptr};
    DiagnosticsExport m_diagnostics{nullptr};
    // Reset in cleanupTestCase before the update handler is removed.
    std::unique_ptr<QQmlEngine> m_engine;
    // Replaced in init(), so each test starts with the switch off.
    std::shared_ptr<FakeStartAtLogin> m_startAtLogin;

private Q_SLOTS:
    void initTestCase() {
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        // English texts, which the tests compare the accessible names with.
        m_localization.load(QLocale(QStringLiteral("en")));
        QCoreApplication::installTranslator(&m_localization);
        // Qt delivers accessibility events (to an update handler too) only while the platform's bridge
        // says a screen reader listens: QAccessible::setActive() alone leaves isActive() false, and the
        // offscreen platform has no bridge at all. So the test runs on X11 (Xvfb), whose bridge turns
        // itself on when the session bus has an accessibility bus with a screen reader enabled: a
        // private bus plays both. The bridge is made on first use, after this, and turns accessibility
        // on before any item exists, so that Qt Quick builds the items' accessible parts as for a
        // screen reader. The handler then takes the events in place of the bridge.
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs the X11 platform (run under xvfb-run with QT_QPA_PLATFORM=xcb)");
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            QSKIP("needs dbus-daemon (package dbus-daemon) for a private session bus");
        QString error;
        QVERIFY2(m_bus.start(&error), qPrintable(error));
        // Set before the first call to QDBusConnection::sessionBus(), which reads this variable.
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus.address().toUtf8());
        QDBusConnection session = QDBusConnection::sessionBus();
        QVERIFY2(session.isConnected(), qPrintable(session.lastError().message()));
        new AccessibilityBus(&m_accessibilityBus, m_bus.address());
        new AccessibilityStatus(&m_accessibilityBus);
        // ExportAdaptors publishes both adaptors' slots and properties on the one object path.
        QVERIFY(session.registerObject(QStringLiteral("/org/a11y/bus"), &m_accessibilityBus,
                                       QDBusConnection::ExportAdaptors));
        // The service name under which the bridge looks for the accessibility bus.
        QVERIFY(session.registerService(QStringLiteral("org.a11y.Bus")));
        // Installed before accessibility turns on, so no event is missed.
        QAccessible::installUpdateHandler(recordEvent);
        // Waits up to ten seconds for the bridge to report a screen reader.
        QTRY_VERIFY_WITH_TIMEOUT(QAccessible::isActive(), 10000);
        // The engine is made only now, after accessibility is active, so its items build their
        // accessible parts.
        m_engine = std::make_unique<QQmlEngine>();
        m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        handToEngine(*m_engine, m_startAtLoginSetting);
        handToEngine(*m_engine, m_diagnostics);
    }

    void cleanupTestCase() {
        m_engine.reset();
        QAccessible::installUpdateHandler(nullptr);
    }

    void init() {
        seenEvents.clear();
        // A fresh switch and an in-memory store for each test, so a press in one test does not
        // carry over to the next.
        m_startAtLogin = std::make_shared<FakeStartAtLogin>();
        // As on a desktop without a status area: the header's menu offers the entry.
        m_startAtLoginSetting.attach(m_startAtLogin, std::make_shared<testing::InMemoryKeyValueStore>());
        m_diagnostics.attach([](const QString &) { return QString(); });
    }

    void signInPageInBothSteps() {
        ScreenFixture f;
        Gate browser;
        // The browser flow is held behind a gate, so the page stays on its waiting step.
        auto flow = std::make_shared<FakeUseCase<void>>();
        flow->gate = &browser;
        auto browserStep = std::make_shared<FakeBrowserSignIn>();
        browserStep->flow = flow.get();
        // The lookup functions hand out the fakes; the last argument ignores the string it is
        // given.
        auto *bloc = new SignInBloc(
            f.router, [flow] { return std::static_pointer_cast<FutureUseCase<void>>(flow); }, f.scopes,
            [browserStep] { return std::static_pointer_cast<BrowserSignIn>(browserStep); },
            [](const QString &) {});
        QQmlEngine::setObjectOwnership(bloc, QQmlEngine::CppOwnership);
        {
            // A scope of its own, so the page is destroyed before the gate opens and the bloc is
            // closed.
            Page page(*m_engine, QByteArrayLiteral(R"(
                import QtQuick
                import Corvane.Features.Auth
                SignInContent {})"),
                      {{QStringLiteral("bloc"), QVariant::fromValue(bloc)}});
            QVERIFY2(page.show(), qPrintable(page.errors()));
            Reading button = page.read();
            QVERIFY2(button.faults.isEmpty(), qPrintable(button.faults.join(QLatin1Char('\n'))));
            QVERIFY(button.find(QAccessible::Button, QStringLiteral("Sign in with Google")));

            // Starts the sign-in; with the gate closed, the page moves to its waiting step, where
            // the cancel button shows.
            bloc->signInAction();
            QTRY_VERIFY(page.item("cancelSignIn") && page.item("cancelSignIn")->isVisible());
            Reading waiting = page.read();
            QVERIFY2(waiting.faults.isEmpty(), qPrintable(waiting.faults.join(QLatin1Char('\n'))));
            // While waiting, only these two are controls; the sign-in button is no longer among
            // them.
            QCOMPARE(waiting.controlNames(), (QStringList{QStringLiteral("Cancel the sign-in"),
                                                          QStringLiteral("Copy sign-in link")}));
            // The description's link can be found and followed too: back at the button.
            QVERIFY(press(waiting.find(QAccessible::Link, QStringLiteral("Go back and try again"))));
            QTRY_VERIFY(page.item("googleAuthButton")->isVisible());
        }
        // Releasing the flow lets the bloc's handler end, so the bloc can be closed.
        browser.open();
        QVERIFY(testing::closeAndWaitGone(bloc));
    }

    // The General tab, My devices in each of its states, and the header's menu open over them.
    void homePageTabsAndMenu_data() {
        QTest::addColumn<QString>("devicesPage");
        QTest::addColumn<int>("deviceCount");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QStringList>("devicesControls");
        // The content page adds no controls: its rows are read in the Row role, which is not one
        // of the control roles.
        QTest::newRow("devices") << QStringLiteral("content") << 2 << false << QStringList();
        QTest::newRow("no devices") << QStringLiteral("empty") << 0 << false
                                    << QStringList{QStringLiteral("Refresh")};
        QTest::newRow("failed") << QStringLiteral("error") << 0 << true
                                << QStringList{QStringLiteral("Try again")};
    }

    void homePageTabsAndMenu() {
        QFETCH(QString, devicesPage);
        QFETCH(int, deviceCount);
        QFETCH(bool, fails);
        QFETCH(QStringList, devicesControls);
        HomeView home(*m_engine);
        // Set after HomeView is built but before the tab asks for devices; the factory passes them
        // on.
        home.devices->count = deviceCount;
        home.devices->fails = fails;
        QVERIFY2(home.page->show(), qPrintable(home.page->errors()));
        QTRY_VERIFY(home.page->item("GeneralContent"));

        const QStringList around{QStringLiteral("Account menu, Mira Kovac"), QStringLiteral("General"),
                                 QStringLiteral("My devices"), QStringLiteral("Collapse the side bar")};
        QTRY_VERIFY(home.page->read().controlNames().contains(around.last()));
        Reading general = home.page->read();
        QVERIFY2(general.faults.isEmpty(), qPrintable(general.faults.join(QLatin1Char('\n'))));
        QCOMPARE(general.controlNames(), sorted(around));

        // Tab 1 is My devices. Its fetch runs, and the tab shows the page named in the data row.
        home.bloc->changeTab(1);
        QVERIFY(home.showsDevicesPage(devicesPage.toLatin1().constData()));
        Reading devices = home.page->read();
        QVERIFY2(devices.faults.isEmpty(), qPrintable(devices.faults.join(QLatin1Char('\n'))));
        // The header and side bar controls stay, and the page's own controls are added to them.
        QCOMPARE(devices.controlNames(), sorted(around + devicesControls));
        if (deviceCount > 0) {
            // Each row is read as one line that says which device it is; the list builds its rows as
            // the card grows to them.
            QTRY_COMPARE(home.page->read().withRole(QAccessible::Row).size(), deviceCount);
            QStringList rows;
            for (QAccessibleInterface *row : home.page->read().withRole(QAccessible::Row))
                rows.append(row->text(QAccessible::Name));
            QCOMPARE(sorted(rows), (QStringList{QStringLiteral("Device 1, Model 1, SN-1"),
                                                QStringLiteral("Device 2, Model 2, SN-2")}));
            // The list itself is read as a table named after the tab.
            QVERIFY(home.page->read().find(QAccessible::Table, QStringLiteral("My devices")));
        }

        QAccessibleInterface *anchor = devices.find(QAccessible::ButtonMenu, around.first());
        QVERIFY(press(anchor));
        QTRY_VERIFY(home.page->read().find(QAccessible::MenuItem, QStringLiteral("Log out")));
        Reading menu = home.page->read();
        QVERIFY2(menu.faults.isEmpty(), qPrintable(menu.faults.join(QLatin1Char('\n'))));
        // The opened menu is a popup menu with the same name as the button that opens it.
        QVERIFY(menu.find(QAccessible::PopupMenu, around.first()));
        const QStringList entries{QStringLiteral("Start at login"), QStringLiteral("Log out"),
                                  QStringLiteral("Save diagnostics…")};
        // The menu's entries are added to the controls read before; none is taken away.
        QCOMPARE(menu.controlNames(), sorted(around + devicesControls + entries));
    }

    // The header's entry says whether it is on, and says so again each time it is pressed.
    void startAtLoginInTheHeaderMenuReportsItsState() {
        HomeView home(*m_engine);
        QVERIFY2(home.page->show(), qPrintable(home.page->errors()));
        QVERIFY(press(
            home.page->read().find(QAccessible::ButtonMenu, QStringLiteral("Account menu, Mira Kovac"))));
        const QString title = QStringLiteral("Start at login");
        QTRY_VERIFY(home.page->read().find(QAccessible::MenuItem, title));

        QAccessibleInterface *entry = home.page->read().find(QAccessible::MenuItem, title);
        // Checkable and off at first, like the fake switch.
        QVERIFY(entry->state().checkable);
        QVERIFY(!entry->state().checked);

        // Pressed twice, on and then back off, with the events cleared before each press.
        for (const bool on : {true, false}) {
            seenEvents.clear();
            QVERIFY(press(entry));
            QCOMPARE(m_startAtLogin->on, on);
            // The menu stays open; the same entry now reads the other way.
            entry = home.page->read().find(QAccessible::MenuItem, title);
            QVERIFY(entry);
            QCOMPARE(bool(entry->state().checked), on);
            QObject *const entryObject = entry->object();
            // A StateChanged event for this entry, with checked among the changed states, must
            // have been raised; reading the new state is not enough.
            QVERIFY(std::any_of(seenEvents.cbegin(), seenEvents.cend(), [entryObject](const SeenEvent &seen) {
                return seen.type == QAccessible::StateChanged && seen.object == entryObject &&
                       seen.changed.checked;
            }));
        }
    }

    // A pop-up is an alert that is raised as it appears, once; its own controls and the stack's are named.
    void popupIsAnAlertWithNamedControls() {
        // The stack's clock takes its time from the fake timer source.
        testing::FakeTimerSource timers;
        popups::StackClock clock(timers, [&timers] { return timers.now(); });
        Page page(*m_engine, QByteArrayLiteral(R"(
            import QtQuick
            import Corvane.CoreUi
            PopupNotificationsWidget {})"),
                  {{QStringLiteral("clock"), QVariant::fromValue(&clock)}});
        QVERIFY2(page.show(), qPrintable(page.errors()));
        // Reaches the stack's controller through the widget's `stack` property and that object's
        // `controller` property, so the test can add a pop-up directly.
        auto *controller = page.root()
                               ->property("stack")
                               .value<QObject *>()
                               ->property("controller")
                               .value<popups::PopupStackController *>();
        QVERIFY(controller);
        // Cleared just before the add, so only this pop-up's events are counted.
        seenEvents.clear();
        controller->addItem(QVariant::fromValue(popups::PopupNotificationValue(
            std::make_shared<popups::ErrorPopupNotification>(QStringLiteral("The server is away")))));

        // The alert's name is the pop-up's title, and its description is the message it was given.
        QTRY_VERIFY(page.read().find(QAccessible::AlertMessage, QStringLiteral("Something went wrong")));
        Reading reading = page.read();
        QVERIFY2(reading.faults.isEmpty(), qPrintable(reading.faults.join(QLatin1Char('\n'))));
        QAccessibleInterface *alert =
            reading.find(QAccessible::AlertMessage, QStringLiteral("Something went wrong"));
        QCOMPARE(alert->text(QAccessible::Description), QStringLiteral("The server is away"));
        QObject *const alertObject = alert->object();
        QTRY_VERIFY(std::any_of(seenEvents.cbegin(), seenEvents.cend(), [alertObject](const SeenEvent &seen) {
            return seen.type == QAccessible::Alert && seen.object == alertObject;
        }));
        QCOMPARE(reading.controlNames(), (QStringList{QStringLiteral("Close"), QStringLiteral("Close all"),
                                                      QStringLiteral("Copy details")}));

        // Nothing more is said while it stays.
        const auto alerts = [] {
            return std::count_if(seenEvents.cbegin(), seenEvents.cend(),
                                 [](const SeenEvent &seen) { return seen.type == QAccessible::Alert; });
        };
        // A short wait gives any repeated alert time to arrive.
        QTest::qWait(100);
        QCOMPARE(alerts(), 1);

        // The stack's control does for a screen reader what it does for a click.
        QVERIFY(press(reading.find(QAccessible::Button, QStringLiteral("Close all"))));
        // The press empties the stack at once: the count is 0 with no turn of the event loop.
        QCOMPARE(controller->count(), 0);
    }

    void updateDialogAndFooter() {
        UpdatePrompt prompt(nullptr, nullptr, QStringLiteral("1.0.0"));
        // The prompt lives on the stack, so QML must not take ownership of it.
        QQmlEngine::setObjectOwnership(&prompt, QQmlEngine::CppOwnership);
        Page page(*m_engine, QByteArrayLiteral(R"(
            import QtQuick
            import Corvane.Client
            Item {
                id: host
                required property UpdatePrompt prompt
                FooterFrame {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                }
                UpdateDialog {
                    prompt: host.prompt
                }
            })"),
                  {{QStringLiteral("prompt"), QVariant::fromValue(&prompt)}});
        QVERIFY2(page.show(), qPrintable(page.errors()));
        // Offering a newer, non-critical release opens the dialog, whose Later button the test
        // waits for.
        prompt.offer(
            UpdateRelease{.version = QStringLiteral("1.1.0"),
                          .shortVersionString = QStringLiteral("1.1.0"),
                          .downloadUrl = QUrl(QStringLiteral("https://downloads.example.org/corvane.dmg")),
                          .critical = false});
        QTRY_VERIFY(page.read().find(QAccessible::Button, QStringLiteral("Later")));
        Reading reading = page.read();
        QVERIFY2(reading.faults.isEmpty(), qPrintable(reading.faults.join(QLatin1Char('\n'))));
        QVERIFY(reading.find(QAccessible::Dialog, QStringLiteral("A new version is available")));
        QVERIFY(reading.find(QAccessible::Button, QStringLiteral("Download")));
        // The footer is read as a status bar named Footer.
        QVERIFY(reading.find(QAccessible::StatusBar, QStringLiteral("Footer")));
    }
};

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
