/*
 * Runs the client's start-up and holds what must live as long as the application. The constructor
 * builds the environment and connection feeds and hands the start-at-login and diagnostics objects
 * to the engine. mainCommon then runs its steps in a fixed order: view toolkit, localization,
 * window size, dependency scopes, update check, root view, desktop notifications. main wraps that
 * sequence and turns any failure into a signal and an exit code of 1.
 */
#include "app_main.h"

#include "core/config/build_info.h"
#include "core/logging/log_categories.h"
#include "core/utils/engine_handover.h"
#include "core_ui/popup_navigation.h"
#include "corvane_client/away_notifications.h"
#include "corvane_client/connection_summary.h"
#include "corvane_client/desktop_window_size_helper.h"
#include "corvane_client/di/init_di.h"
#include "corvane_client/screen_blocs.h"
#include "corvane_client/update_prompt.h"
#include "corvane_client/updater_test.h"
#include "features/general/connection_status_feed.h"
#include "features/home/package_info_manager.h"
#include "features/navigation/app_router.h"
#include "popup_notification_stack/stack_clock.h"

#include <QCoreApplication>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QWindow>

namespace corvane {

// Members are built in declaration order. m_locator comes before m_env, which keeps a reference to
// it, and m_statusFeed comes before m_connection, which reads it.
AppMain::AppMain(RootViewHost &host, AppConfig config, PlatformServices platform, TimerSource &timers,
                 QObject *parent)
    : QObject(parent), m_host(host), m_env{m_locator, std::move(config), std::move(platform), timers},
      m_statusFeed(new ConnectionStatusFeed(this)),
      m_connection(new ConnectionSummaryFeed(*m_statusFeed, this)) {
    handToEngine(m_host.engine(), m_startAtLogin);
    handToEngine(m_host.engine(), m_diagnostics);
}

AppMain::~AppMain() {
    // The translator was installed by address; removing it here keeps the application from holding
    // a pointer to a destroyed member.
    QCoreApplication::removeTranslator(&m_localization);
}

QCoro::Task<> AppMain::main() {
    try {
        co_await mainCommon();
    } catch (const std::exception &error) {
        const QString message = QString::fromUtf8(error.what());
        qCCritical(lcStartup, "Start-up failed: %s", qUtf8Printable(message));
        Q_EMIT startupFailed(message);
        // Start-up mostly fails before the event loop runs, where exit() alone does nothing: queued, the
        // request is carried out as soon as the loop starts (or at once, when it already runs).
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    }
}

// The order matters. runApp fetches AppRouter from the locator that initDI filled, and
// tellWhileAway connects to the m_updatePrompt that runApp creates.
QCoro::Task<> AppMain::mainCommon() {
    initViewToolkit();
    co_await initLocalization();
    co_await setWindowSize();
    m_scopes = initDI(m_env);
    qCInfo(lcStartup, "before update check");
    co_await setUpdate();
    qCInfo(lcStartup, "after update check");
    runApp();
    tellWhileAway();
    // Reached only when every step returns; a throwing step goes straight to main's handler.
    Q_EMIT startupFinished();
}

void AppMain::initViewToolkit() {
    // The application draws its own look everywhere.
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    m_host.engine().addImportPath(QStringLiteral("qrc:/qt/qml"));
}

QCoro::Task<> AppMain::initLocalization() {
    m_localization.load(QLocale::system());
    QCoreApplication::installTranslator(&m_localization);
    co_return;
}

QCoro::Task<> AppMain::setWindowSize() {
    // A platform without the service is not an error: the start-up goes on with a warning.
    if (!m_env.platform.windowSize) {
        qCWarning(lcStartup, "No window sizing service: the window keeps its size");
        co_return;
    }
    // A window that cannot be sized is no reason to stop the application.
    try {
        co_await DesktopWindowSizeHelper::setMinWindowSize(*m_env.platform.windowSize);
    } catch (const std::exception &error) {
        qCWarning(lcStartup, "Setting the window size failed: %s", error.what());
    }
}

QCoro::Task<> AppMain::setUpdate() {
    if (!m_env.platform.updater) {
        qCWarning(lcUpdater, "No updater: update checks are off");
        co_return;
    }
    // The check itself runs in the background; a failing updater never ends start-up.
    try {
        // The feed URL and the check interval, in seconds, come from the configuration.
        co_await UpdaterTest::setUpdate(*m_env.platform.updater, m_env.config.updateFeedUrl,
                                        m_env.config.updateCheckIntervalSeconds);
    } catch (const std::exception &error) {
        qCWarning(lcUpdater, "Setting up the update check failed: %s", error.what());
    }
}

void AppMain::runApp() {
    // updater.get() is null when the platform has no updater; UpdatePrompt receives it as it is.
    m_updatePrompt = new UpdatePrompt(m_env.platform.updater.get(), m_env.platform.urlLauncher,
                                      QCoreApplication::applicationVersion(), build::buildNumber(), this);
    // Pop-ups time out on the application's timers.
    auto *popupClock = new popups::StackClock(m_env.timers, this);
    const auto router = m_locator.get<AppRouter>();
    // With C++ ownership, the QML engine never deletes these objects once they reach the view.
    // They live as children of this object or in the locator.
    QQmlEngine::setObjectOwnership(router.get(), QQmlEngine::CppOwnership);
    QQmlEngine::setObjectOwnership(m_updatePrompt, QQmlEngine::CppOwnership);
    m_screens = new ScreenBlocs(m_locator, m_statusFeed, this);
    QQmlEngine::setObjectOwnership(m_screens, QQmlEngine::CppOwnership);
    QQmlEngine::setObjectOwnership(popupClock, QQmlEngine::CppOwnership);
    auto *packageInfo = new PackageInfoManager(m_env.platform.appInfo, this);
    QQmlEngine::setObjectOwnership(packageInfo, QQmlEngine::CppOwnership);
    // The map's keys are the names of the initial properties the root view receives.
    m_host.showRootView(rootViewUrl(),
                        {
                            {QStringLiteral("router"), QVariant::fromValue(router.get())},
                            {QStringLiteral("updatePrompt"), QVariant::fromValue(m_updatePrompt)},
                            {QStringLiteral("blocs"), QVariant::fromValue<BlocFactory *>(m_screens)},
                            {QStringLiteral("popupClock"), QVariant::fromValue(popupClock)},
                            {QStringLiteral("packageInfo"), QVariant::fromValue(packageInfo)},
                        });
}

void AppMain::showError(const QString &message, const QString &failedStep) {
    try {
        // Any std::exception from showing the pop-up, such as the router's pop-up stack not
        // existing yet, is logged with the failed step and not raised.
        popups::PopupNavigation::showError(*m_locator.get<AppRouter>(), message, failedStep);
    } catch (const std::exception &error) {
        qCWarning(lcStartup, "%s failed; the pop-up cannot be shown: %s", qUtf8Printable(failedStep),
                  error.what());
    }
}

void AppMain::tellWhileAway() {
    // Created after the root view is shown, so the host's window can already exist. It is held by
    // shared pointer because the locator keeps it too.
    m_away = std::make_shared<AwayNotifications>(m_env.platform.desktopNotifications, m_env.timers,
                                                 m_host.window());
    // Ending the session happens deep in the scopes, which find it here.
    m_locator.registerSingleton<AwayNotifications>(m_away);
    connect(m_away.get(), &AwayNotifications::showWindowRequested, this, [this] {
        // With no window, a clicked desktop notification does nothing.
        if (QWindow *window = m_host.window()) {
            window->show();
            window->raise();
            window->requestActivate();
        }
    });
    const auto follow = [this] {
        // Any state but signedOut counts as signed in, and only connected counts as reachable. For
        // example, offline gives (true, false), which starts the outage timer.
        const ConnectionState state = m_connection->summary().state;
        m_away->connectionChanged(state != ConnectionState::signedOut, state == ConnectionState::connected);
    };
    connect(m_connection, &ConnectionSummaryFeed::changed, m_away.get(), follow);
    // Called once at once, because changed fires only on later differences.
    follow();
    connect(m_updatePrompt, &UpdatePrompt::changed, m_away.get(), [this] {
        // Only an offered release that the client installs itself is passed on; AwayNotifications
        // tells each version once.
        if (m_updatePrompt->stage() == UpdatePrompt::Stage::Offered && m_updatePrompt->installs())
            m_away->updateReady(m_updatePrompt->version());
    });
}

} // namespace corvane
