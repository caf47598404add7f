#include "core/async/timer_source.h"
#include "core/config/app_config.h"
#include "core/logging/log_categories.h"
#include "corvane_client/app_main.h"
#include "features/home/connection_status_feed.h"
#include "host/main_app_window.h"
#include "host/quit_on_signal.h"
#include "host/register_plugins.h"
#include "host/single_instance.h"
#include "host/status_tray.h"

#include <QApplication>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QStandardPaths>
#include <cstdio>

#ifdef Q_OS_MACOS
#include "host/mac/app_delegate.h"
#include "host/mac/main_window_setup.h"
#endif

using namespace corvane;

int main(int argc, char *argv[]) {
    // The Parts' console lines are written as they stand; QT_MESSAGE_PATTERN still overrides this.
    qSetMessagePattern(
        QStringLiteral("%{if-warning}warning: %{endif}%{if-critical}error: %{endif}%{message}"));

    // Widgets only for the status-area icon and its menu; the window stays Qt Quick.
    QApplication app(argc, argv);
    QGuiApplication::setOrganizationName(QStringLiteral("Corvane"));
    QGuiApplication::setApplicationName(QStringLiteral("Corvane"));
    QGuiApplication::setApplicationVersion(QStringLiteral(CORVANE_VERSION));
    // There is no window-less state: closing the main window ends the application.
    QGuiApplication::setQuitOnLastWindowClosed(true);
    // Stopped by the session or a supervisor, the client still shuts down through its destructors.
    host::QuitOnSignal quitOnSignal;
#ifdef Q_OS_MACOS
    host::mac::installAppDelegate();
#endif

    host::SingleInstance instance(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    if (!instance.claim())
        return 0;

    AppConfig config;
    try {
        config = AppConfig::fromFlavor();
    } catch (const ConfigError &error) {
        std::fprintf(stderr, "Corvane cannot start. %s\n", error.what());
        return 1;
    }

    SystemTimerSource timers;
    QNetworkAccessManager network;

    host::MainAppWindow window;
#ifdef Q_OS_MACOS
    PlatformServices platform = host::mac::setUpMainWindow(
        window, [&] { return host::registerGeneratedPlugins(window, network, timers, config); });
#else
    PlatformServices platform = host::registerGeneratedPlugins(window, network, timers, config);
#endif
    window.show();
    const auto bringToFront = [&window] {
        window.show();
        window.raise();
        window.requestActivate();
    };
    QObject::connect(&instance, &host::SingleInstance::activationRequested, &window, bringToFront);

    host::StatusTray tray(ConnectionStatusFeed::instance());
    QObject::connect(&tray, &host::StatusTray::showWindowRequested, &window, bringToFront);
    QObject::connect(&tray, &host::StatusTray::quitRequested, &app, &QCoreApplication::quit);

    AppMain appMain(window, std::move(config), std::move(platform), timers);
    appMain.main();
    const int exitCode = QGuiApplication::exec();
    // The views go before the services they show.
    window.setSource(QUrl());
    return exitCode;
}
