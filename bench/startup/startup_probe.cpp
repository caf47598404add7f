// Starts the client exactly as its host does (same window, platform services and configuration) and
// ends the process at the first frame that shows the root view. It ends there and then, as
// minimal_quick does: a timer of the whole process then reads start to first frame, not the tear-down.
#include "core/async/timer_source.h"
#include "core/config/app_config.h"
#include "core/config/build_info.h"
#include "corvane_client/app_main.h"
#include "host/main_app_window.h"
#include "host/register_plugins.h"
#include "host/status_tray.h"

#include <QApplication>
#include <QNetworkAccessManager>
#include <cstdlib>

using namespace corvane;

int main(int argc, char *argv[]) {
    qSetMessagePattern(QStringLiteral("%{if-critical}%{message}%{endif}"));
    host::configureSceneGraph();
    QApplication app(argc, argv);
    QGuiApplication::setOrganizationName(QStringLiteral("Corvane"));
    QGuiApplication::setApplicationName(QStringLiteral("Corvane"));
    QGuiApplication::setApplicationVersion(build::version());

    AppConfig config = AppConfig::fromFlavor();
    SystemTimerSource timers;
    QNetworkAccessManager network;
    host::MainAppWindow window;
    PlatformServices platform = host::registerGeneratedPlugins(window, network, timers, config);
    window.show();
    AppMain appMain(window, std::move(config), std::move(platform), timers);
    host::StatusTray tray(appMain.connection());
    // The root view is set synchronously at the end of start-up: the next frame is the first with it.
    QObject::connect(&appMain, &AppMain::startupFinished, &window, [&window] {
        QObject::connect(
            &window, &QQuickWindow::frameSwapped, &window, [] { std::_Exit(0); }, Qt::DirectConnection);
    });
    QObject::connect(&appMain, &AppMain::startupFailed, qApp, [] { QCoreApplication::exit(1); });
    appMain.main();
    const int exitCode = QGuiApplication::exec();
    window.setSource(QUrl());
    return exitCode;
}
