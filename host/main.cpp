#include "core/async/timer_source.h"
#include "core/config/app_config.h"
#include "core/logging/log_categories.h"
#include "corvane_client/app_main.h"
#include "host/main_app_window.h"
#include "host/register_plugins.h"

#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <cstdio>

using namespace corvane;

int main(int argc, char *argv[]) {
    // The Parts' console lines are written as they stand; QT_MESSAGE_PATTERN still overrides this.
    qSetMessagePattern(
        QStringLiteral("%{if-warning}warning: %{endif}%{if-critical}error: %{endif}%{message}"));

    QGuiApplication app(argc, argv);
    QGuiApplication::setOrganizationName(QStringLiteral("Corvane"));
    QGuiApplication::setApplicationName(QStringLiteral("Corvane"));
    QGuiApplication::setApplicationVersion(QStringLiteral(CORVANE_VERSION));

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
    PlatformServices platform = host::registerGeneratedPlugins(window, network, timers, config);
    window.show();

    AppMain appMain(window, std::move(config), std::move(platform), timers);
    appMain.main();
    const int exitCode = QGuiApplication::exec();
    // The views go before the services they show.
    window.setSource(QUrl());
    return exitCode;
}
