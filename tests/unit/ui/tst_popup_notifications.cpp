/*
 * Qt tests for the error pop-up notification, the pop-up navigation helpers, the app's pop-up
 * timeout and the local notification service. Fakes stand in for the app-info and
 * desktop-notification services, and ViewHost renders the real root view. PopupNavigation calls go
 * through an AppRouter that must have a PopupStackController registered as its pop-up host. The
 * tests check both the missing-host error and the order of added entries. The timeout test starts
 * a full AppMain on a FakeTimerSource and moves time by hand. Coroutine tasks are run to
 * completion by the local await helper, which rethrows any failure.
 */
#include "app_theme/app_theme.h"
#include "await.h"
#include "core_ui/local_notification_service.h"
#include "core_ui/popup_navigation.h"
#include "core_ui/popup_notification.h"
#include "corvane_client/app_main.h"
#include "fake_timer_source.h"
#include "features/navigation/app_router.h"
#include "popup_notification_stack/popup_stack_controller.h"

#include <QCoroTask>
#include <QQuickView>
#include <QTest>

using namespace corvane;
using namespace corvane::popups;
using namespace std::chrono_literals;

namespace {

// Fake app-info source: with fail set it throws CorvaneError, otherwise it yields a fixed AppInfo
// whose name "Corvane" is what the notification test expects to reach initialize().
class FakeAppInfo final : public AppInfoService {
public:
    bool fail = false;
    QCoro::Task<AppInfo> appInfo() override {
        // The throw happens inside the coroutine body, so it surfaces when the task is awaited,
        // not when appInfo() is called.
        if (fail)
            throw CorvaneError(QStringLiteral("no bundle information"));
        co_return AppInfo{QStringLiteral("Corvane"), QStringLiteral("1.2.0"), QStringLiteral("17")};
    }
};

// Fake desktop service that records each application name passed to initialize(), in call order,
// and does nothing on show().
class FakeNotifications final : public DesktopNotificationService {
public:
    QStringList initialized;
    QCoro::Task<> initialize(QString applicationName) override {
        initialized.append(applicationName);
        co_return;
    }
    QCoro::Task<> show(QString, QString) override { co_return; }
};

// Shows the real root view in an offscreen window.
class ViewHost final : public RootViewHost {
public:
    QQuickView view;
    QQmlEngine &engine() override { return *view.engine(); }
    // Initial properties are set before setSource because QQuickView applies them when it creates
    // the root object from the source.
    void showRootView(const QUrl &source, const QVariantMap &initialProperties) override {
        view.setInitialProperties(initialProperties);
        view.setSource(source);
        view.show();
    }
};

// QCoro's waitFor does not return when the task fails: the failure is caught inside a coroutine
// and handed back as a value.
struct Outcome {
    // Null when the awaited task finished normally.
    std::exception_ptr failure;
};

// Awaits the task and turns any exception it throws into an Outcome, so waitFor always gets a
// normal result back.
QCoro::Task<Outcome> capture(QCoro::Task<> task) {
    try {
        co_await std::move(task);
    } catch (...) {
        // current_exception is only meaningful inside the catch block, so it is captured here
        // before leaving it.
        co_return Outcome{std::current_exception()};
    }
    co_return Outcome{};
}

// Blocks in waitFor until the task ends, then rethrows any captured failure on the caller's stack,
// where QVERIFY_THROWS_EXCEPTION can see it.
void await(QCoro::Task<> task) {
    if (const Outcome outcome = QCoro::waitFor(capture(std::move(task))); outcome.failure)
        std::rethrow_exception(outcome.failure);
}

} // namespace

// Each slot builds its own router, stack or services, so no state carries from one test to the
// next.
class TestPopupNotifications : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The shared light and dark palettes are both expected to give the same error background and
    // border colours.
    void errorColoursInBothThemes() {
        const ErrorPopupNotification error;
        QCOMPARE(error.getBackgroundColor(*theme::AppTheme::sharedLightTheme()->colors()).rgba(),
                 0xFFFFEDEDu);
        QCOMPARE(error.getBorderColor(*theme::AppTheme::sharedLightTheme()->colors()).rgba(), 0xFFF4C7C7u);
        QCOMPARE(error.getBackgroundColor(*theme::AppTheme::sharedDarkTheme()->colors()).rgba(), 0xFFFFEDEDu);
        QCOMPARE(error.getBorderColor(*theme::AppTheme::sharedDarkTheme()->colors()).rgba(), 0xFFF4C7C7u);
    }

    // defaultError() is expected to return the same shared object on every call, with that title,
    // no message and the error icon path.
    void defaultErrorIsOneSharedInstance() {
        const auto a = ErrorPopupNotification::defaultError();
        QCOMPARE(a.get(), ErrorPopupNotification::defaultError().get());
        QCOMPARE(a->title(), QStringLiteral("popupNotification.title.error"));
        QVERIFY(!a->message().has_value());
        QCOMPARE(a->icon(), QStringLiteral("assets/visual/icons/error_icon.svg"));
    }

    // A null QVariant means no message, while a null QString still counts as a message that
    // happens to be empty.
    void messageAbsentVersusEmpty() {
        PopupNotifications factory;
        const PopupNotificationValue absent = factory.error(QVariant());
        const PopupNotificationValue empty = factory.error(QString());
        const PopupNotificationValue text = factory.error(QStringLiteral("Server down"));
        QVERIFY(!absent.hasMessage());
        QVERIFY(empty.hasMessage());
        QCOMPARE(empty.message(), QString());
        QCOMPARE(text.message(), QStringLiteral("Server down"));
        // The value carries the colour already resolved from a theme, the same number the theme
        // checks above expect.
        QCOMPARE(text.backgroundColor().rgba(), 0xFFFFEDEDu);
    }

    // With no pop-up host registered on the router, showPopup throws PopupNavigationError.
    void showPopupNeedsTheStack() {
        AppRouter router;
        QVERIFY_THROWS_EXCEPTION(PopupNavigationError,
                                 PopupNavigation::showPopup(router, ErrorPopupNotification::defaultError()));
    }

    // showError returns the new entry's uuid, which is how the test finds each entry in the stack
    // model.
    void showPopupAddsToTheRegisteredStack() {
        AppRouter router;
        PopupStackController stack;
        router.setPopupHost(&stack);
        const QString first = PopupNavigation::showError(router, QStringLiteral("Server down"));
        // With no message, the entry is expected to hold the shared default error instance itself.
        const QString second = PopupNavigation::showError(router, std::nullopt);
        QCOMPARE(stack.count(), 2);
        // The newer on top.
        QCOMPARE(stack.model()->at(0).uuid, second);
        QCOMPARE(stack.model()->at(1).uuid, first);
        const auto newest = stack.model()->at(0).notification.value<PopupNotificationValue>();
        QCOMPARE(newest.notification().get(), ErrorPopupNotification::defaultError().get());
        QCOMPARE(stack.model()->at(1).notification.value<PopupNotificationValue>().message(),
                 QStringLiteral("Server down"));
        stack.removeAll();
        QCOMPARE(stack.count(), 0);
    }

    // Destroying the stack at the end of the inner scope is expected to clear the router's host
    // pointer, so later calls throw PopupNavigationError.
    void stackGoneMeansNoHost() {
        AppRouter router;
        {
            PopupStackController stack;
            router.setPopupHost(&stack);
        }
        QCOMPARE(router.popupHost(), nullptr);
        QVERIFY_THROWS_EXCEPTION(PopupNavigationError, PopupNavigation::showError(router, std::nullopt));
    }

    // The application's pop-ups time out on the timers the application was given, not on a clock of
    // their own.
    void appPopupsRunOnTheAppTimers() {
        ViewHost host;
        testing::FakeTimerSource timers;
        // AppMain gets the view host, a config built from two named sources with std::nullopt as
        // the second argument, default platform services and the fake timers.
        AppMain app(
            host,
            AppConfig::fromSources({QStringLiteral("defaults"), AppConfig::compiledDefaults()}, std::nullopt),
            PlatformServices{}, timers);
        // mainCommon must finish before the router and its stack exist, and the root view must
        // then be Ready.
        testing::await(app.mainCommon());
        QCOMPARE(host.view.status(), QQuickView::Ready);
        AppRouter &router = *app.locator().get<AppRouter>();
        // The router hands the host out through its base interface, so the cast checks it really
        // is the stack controller.
        auto *stack = qobject_cast<PopupStackController *>(router.popupHost());
        QVERIFY(stack);

        PopupNavigation::showError(router, QStringLiteral("Server down"));
        QCOMPARE(stack->count(), 1);
        // Time moves only on advance(): 2999 ms keeps the pop-up and one more ms removes it, so
        // the timeout is exactly 3000 ms.
        timers.advance(2999ms);
        QCOMPARE(stack->count(), 1);
        timers.advance(1ms);
        QCOMPARE(stack->count(), 0);
    }

    // init() is expected to read the app info, pass its name to the desktop service exactly once,
    // and only then report ready.
    void localNotificationsSetUpWithAppName() {
        auto info = std::make_shared<FakeAppInfo>();
        auto notifications = std::make_shared<FakeNotifications>();
        LocalNotificationService service(info, notifications);
        QVERIFY(!service.isReady());
        await(service.init());
        QCOMPARE(notifications->initialized, QStringList{QStringLiteral("Corvane")});
        QVERIFY(service.isReady());
    }

    // When the app info fails, init() passes the CorvaneError on, never initializes the desktop
    // service and stays not ready.
    void localNotificationsFailureLeavesNotReady() {
        auto info = std::make_shared<FakeAppInfo>();
        info->fail = true;
        auto notifications = std::make_shared<FakeNotifications>();
        LocalNotificationService service(info, notifications);
        QVERIFY_THROWS_EXCEPTION(CorvaneError, await(service.init()));
        QVERIFY(!service.isReady());
        QVERIFY(notifications->initialized.isEmpty());
    }
};

// QTEST_MAIN rather than the GUI-less form, since QQuickView needs a GUI application.
QTEST_MAIN(TestPopupNotifications)
#include "tst_popup_notifications.moc"
