#include "app_theme/app_theme.h"
#include "core/exceptions/app_exception.h"
#include "core/logging/log_categories.h"
#include "core_ui/popup_navigation.h"
#include "core_ui/popup_notification.h"
#include "corvane_client/app_main.h"
#include "corvane_client/screen_blocs.h"
#include "corvane_client/update_prompt.h"
#include "data/local_notification/local_notification_service.h"
#include "fake_timer_source.h"
#include "features/navigation/app_router.h"
#include "popup_notification_stack/popup_stack_controller.h"
#include "popup_notification_stack/stack_clock.h"
#include "popup_stack_fixture.h"
#include "test_message_log.h"

#include <QCoroTask>
#include <QQmlEngine>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>
#include <stdexcept>

Q_DECLARE_METATYPE(std::exception_ptr)

using namespace corvane;
using namespace corvane::popups;
using namespace std::chrono_literals;

namespace {

class FakeAppInfo final : public AppInfoService {
public:
    bool fail = false;
    QCoro::Task<AppInfo> appInfo() override {
        if (fail)
            throw CorvaneError(QStringLiteral("no bundle information"));
        co_return AppInfo{QStringLiteral("Corvane"), QStringLiteral("1.2.0"), QStringLiteral("17")};
    }
};

class FakeNotifications final : public DesktopNotificationService {
public:
    QStringList initialized;
    QCoro::Task<> initialize(QString applicationName) override {
        initialized.append(applicationName);
        co_return;
    }
    QCoro::Task<> show(QString, QString) override { co_return; }
};

// QCoro's waitFor does not return when the task fails: the failure is caught inside a coroutine
// and handed back as a value.
struct Outcome {
    std::exception_ptr failure;
};

QCoro::Task<Outcome> capture(QCoro::Task<> task) {
    try {
        co_await std::move(task);
    } catch (...) {
        co_return Outcome{std::current_exception()};
    }
    co_return Outcome{};
}

void await(QCoro::Task<> task) {
    if (const Outcome outcome = QCoro::waitFor(capture(std::move(task))); outcome.failure)
        std::rethrow_exception(outcome.failure);
}

} // namespace

class TestPopupNotifications : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void errorColoursInBothThemes() {
        const ErrorPopupNotification error;
        QCOMPARE(error.getBackgroundColor(*theme::AppTheme::sharedLightTheme()->colors()).rgba(),
                 0xFFFFEDEDu);
        QCOMPARE(error.getBorderColor(*theme::AppTheme::sharedLightTheme()->colors()).rgba(), 0xFFF4C7C7u);
        QCOMPARE(error.getBackgroundColor(*theme::AppTheme::sharedDarkTheme()->colors()).rgba(), 0xFFFFEDEDu);
        QCOMPARE(error.getBorderColor(*theme::AppTheme::sharedDarkTheme()->colors()).rgba(), 0xFFF4C7C7u);
    }

    void defaultErrorIsOneSharedInstance() {
        const auto a = ErrorPopupNotification::defaultError();
        QCOMPARE(a.get(), ErrorPopupNotification::defaultError().get());
        QCOMPARE(a->title(), QStringLiteral("popupNotification.title.error"));
        QVERIFY(!a->message().has_value());
        QCOMPARE(a->icon(), QStringLiteral("assets/visual/icons/error_icon.svg"));
    }

    void messageAbsentVersusEmpty() {
        PopupNotifications factory;
        const PopupNotificationValue absent = factory.error(QVariant());
        const PopupNotificationValue empty = factory.error(QString());
        const PopupNotificationValue text = factory.error(QStringLiteral("Server down"));
        QVERIFY(!absent.hasMessage());
        QVERIFY(empty.hasMessage());
        QCOMPARE(empty.message(), QString());
        QCOMPARE(text.message(), QStringLiteral("Server down"));
        QCOMPARE(text.backgroundColor().rgba(), 0xFFFFEDEDu);
    }

    void showPopupNeedsTheStack() {
        AppRouter router;
        QVERIFY_THROWS_EXCEPTION(PopupNavigationError,
                                 PopupNavigation::showPopup(router, ErrorPopupNotification::defaultError()));
    }

    void showPopupAddsToTheRegisteredStack() {
        testing::PopupStackFixture f;
        const QString first = PopupNavigation::showError(f.router, QStringLiteral("Server down"));
        const QString second = PopupNavigation::showError(f.router, std::nullopt);
        QCOMPARE(f.stack.count(), 2);
        // The newer on top.
        QCOMPARE(f.stack.model()->at(0).uuid, second);
        QCOMPARE(f.stack.model()->at(1).uuid, first);
        const auto newest = f.stack.model()->at(0).notification.value<PopupNotificationValue>();
        QCOMPARE(newest.notification().get(), ErrorPopupNotification::defaultError().get());
        QCOMPARE(f.stack.model()->at(1).notification.value<PopupNotificationValue>().message(),
                 QStringLiteral("Server down"));
        f.stack.removeAll();
        QCOMPARE(f.stack.count(), 0);
    }

    // Every screen turns a failure into a pop-up the same way: an AppException's own text, the default
    // text for anything else; the log names the class only.
    void failuresBecomeErrorPopups_data() {
        QTest::addColumn<std::exception_ptr>("failure");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("logged");
        QTest::newRow("with a message")
            << std::make_exception_ptr(ConflictException(QStringLiteral("Taken, body {\"token\":\"abc\"}")))
            << QStringLiteral("Taken, body {\"token\":\"abc\"}")
            << QStringLiteral("Fetching failed: ConflictException");
        QTest::newRow("without a message") << std::make_exception_ptr(UnauthorizedException()) << QString()
                                           << QStringLiteral("Fetching failed: UnauthorizedException");
        QTest::newRow("not an AppException") << std::make_exception_ptr(std::runtime_error("disk full"))
                                             << QString() << QStringLiteral("Fetching failed: disk full");
        QTest::newRow("not even an exception")
            << std::make_exception_ptr(42) << QString() << QStringLiteral("Fetching failed");
    }
    void failuresBecomeErrorPopups() {
        QFETCH(std::exception_ptr, failure);
        QFETCH(QString, message);
        QFETCH(QString, logged);
        testing::PopupStackFixture f;
        testing::TestMessageLog log;
        PopupNavigation::showFailure(f.router, failure, lcPopups(), "Fetching failed",
                                     QStringLiteral("Fetch"));
        QCOMPARE(f.stack.count(), 1);
        const auto shown = f.stack.model()->at(0).notification.value<PopupNotificationValue>();
        QCOMPARE(shown.hasMessage(), !message.isNull());
        QCOMPARE(shown.message(), message);
        const QString lines = log.messages().join(QLatin1Char('\n'));
        QVERIFY2(log.messages().contains(logged), qPrintable(lines));
        // The message shows only in the pop-up (and the pop-ups' own debug output when asked for).
        for (const QString &line : log.messages())
            QVERIFY2(!line.startsWith(QStringLiteral("Fetching failed")) ||
                         !line.contains(QStringLiteral("token")),
                     qPrintable(line));
    }

    // Without a stack to show it in, the failure is still handled: logged, nothing raised.
    void aFailureWithoutAStackIsLogged() {
        AppRouter router;
        testing::TestMessageLog log;
        PopupNavigation::showFailure(router, std::make_exception_ptr(UnauthorizedException()), lcPopups(),
                                     "Fetching failed");
        const QString lines = log.messages().join(QLatin1Char('\n'));
        QVERIFY2(lines.contains(QStringLiteral("Fetching failed; the pop-up cannot be shown")),
                 qPrintable(lines));
    }

    void stackGoneMeansNoHost() {
        AppRouter router;
        {
            PopupStackController stack;
            router.setPopupHost(&stack);
        }
        QCOMPARE(router.popupHost(), nullptr);
        QVERIFY_THROWS_EXCEPTION(PopupNavigationError, PopupNavigation::showError(router, std::nullopt));
    }

    // The root view's pop-ups time out on the clock the application hands it (made from its
    // TimerSource), not on a clock of their own.
    void rootViewPopupsRunOnTheGivenClock() {
        testing::PopupClock popupClock;
        testing::FakeTimerSource &timers = popupClock.timers;
        StackClock &clock = popupClock.clock;
        AppRouter router;
        UpdatePrompt prompt(nullptr, nullptr, QStringLiteral("1.0.0"));
        ServiceLocator locator;
        ScreenBlocs screens(locator); // pages without services: no blocs
        for (QObject *object : std::initializer_list<QObject *>{&clock, &router, &prompt, &screens})
            QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
        QQuickView view;
        view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        view.setInitialProperties({{QStringLiteral("router"), QVariant::fromValue(&router)},
                                   {QStringLiteral("updatePrompt"), QVariant::fromValue(&prompt)},
                                   {QStringLiteral("popupClock"), QVariant::fromValue(&clock)},
                                   {QStringLiteral("blocs"), QVariant::fromValue<BlocFactory *>(&screens)}});
        view.setSource(AppMain::rootViewUrl());
        QCOMPARE(view.status(), QQuickView::Ready);
        view.show();
        auto *stack = qobject_cast<PopupStackController *>(router.popupHost());
        QVERIFY(stack);

        PopupNavigation::showError(router, QStringLiteral("Server down"));
        QCOMPARE(stack->count(), 1);
        timers.advance(2999ms);
        QCOMPARE(stack->count(), 1);
        timers.advance(1ms);
        QCOMPARE(stack->count(), 0);

        // The view goes before what it shows, and renders once more so that the scene graph frees
        // the textures of what it showed.
        QSignalSpy rendered(&view, &QQuickWindow::frameSwapped);
        view.setSource(QUrl());
        QVERIFY(rendered.wait());
    }

    void localNotificationsSetUpWithAppName() {
        auto info = std::make_shared<FakeAppInfo>();
        auto notifications = std::make_shared<FakeNotifications>();
        LocalNotificationService service(info, notifications);
        QVERIFY(!service.isReady());
        await(service.init());
        QCOMPARE(notifications->initialized, QStringList{QStringLiteral("Corvane")});
        QVERIFY(service.isReady());
    }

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

QTEST_MAIN(TestPopupNotifications)
#include "tst_popup_notifications.moc"
