#include "core/async/timer_source.h"
#include "core/config/app_config.h"
#include "core/config/build_info.h"
#include "core/logging/log_categories.h"
#include "core/logging/log_file.h"
#include "corvane_client/app_main.h"
#include "corvane_client/connection_summary.h"
#include "host/diagnostics.h"
#include "host/main_app_window.h"
#include "host/memory_release.h"
#include "host/platform/login_start.h"
#include "host/platform/qsettings_key_value_store.h"
#include "host/quit_on_signal.h"
#include "host/register_plugins.h"
#include "host/single_instance.h"
#include "host/status_tray.h"
#include "host/tray_diagnostics.h"

#include <QApplication>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QQmlEngine>
#include <QSettings>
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

    // `--diagnostics` from a terminal without a display (a remote shell) still writes its file.
    if (host::diagnosticsWithoutDisplay(argc, argv))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    host::configureSceneGraph();
    // Widgets only for the status-area icon and its menu; the window stays Qt Quick.
    QApplication app(argc, argv);
    QGuiApplication::setOrganizationName(QStringLiteral("Corvane"));
    QGuiApplication::setApplicationName(QStringLiteral("Corvane"));
    QGuiApplication::setApplicationVersion(build::version());
    // Lets the desktop tie the window to the installed desktop entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("com.corvane.desktop"));
    // Written apart from any running client: no lock, no window, its log file only read.
    if (const std::optional<int> exitCode = host::runDiagnosticsCommand(QCoreApplication::arguments()))
        return *exitCode;
    // Closing the main window ends the application. (Started at login with a status area, the window
    // waits hidden until asked for; it is not closed.)
    QGuiApplication::setQuitOnLastWindowClosed(true);
    // Stopped by the session or a supervisor, the client still shuts down through its destructors.
    host::QuitOnSignal quitOnSignal;
#ifdef Q_OS_MACOS
    host::mac::installAppDelegate();
#endif

    host::SingleInstance instance(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    if (!instance.claim(host::SingleInstance::lockWaitFor(QCoreApplication::arguments())))
        return 0;
    // Once this is the one instance: a second start must not rotate the file under the first.
    LogFile logFile(host::clientLogSettings());
    const std::unique_ptr<LogFileHandler> logToFile = LogFileHandler::start(logFile);
    // Which build runs is the first thing a report needs, and how a restart after an update shows.
    qCInfo(lcStartup, "Corvane %s (%s) starts", qUtf8Printable(build::version()),
           qUtf8Printable(build::buildNumber()));

    AppConfig config;
    try {
        config = AppConfig::fromFlavor();
    } catch (const ConfigError &error) {
        std::fprintf(stderr, "Corvane cannot start. %s\n", error.what());
        return 1;
    }
    logFile.addKnownSecret(config.identityClientSecret.reveal());

    SystemTimerSource timers;
    QNetworkAccessManager network;

    host::MainAppWindow window;
#ifdef Q_OS_MACOS
    PlatformServices platform = host::mac::setUpMainWindow(
        window, [&] { return host::registerGeneratedPlugins(window, network, timers, config); });
#else
    PlatformServices platform = host::registerGeneratedPlugins(window, network, timers, config);
#endif
    const std::shared_ptr<StartAtLoginService> startAtLoginService = platform.startAtLogin;
    const std::shared_ptr<SecretStore> secretStore = platform.secretStore;
    AppMain appMain(window, std::move(config), std::move(platform), timers);
    // Whether the user decided outlives logout, which empties the preferences file: a file of its own.
    StartAtLoginSetting &startAtLogin = appMain.startAtLogin();
    startAtLogin.attach(startAtLoginService,
                        std::make_shared<host::QSettingsKeyValueStore>(std::make_unique<QSettings>(
                            QSettings::NativeFormat, QSettings::UserScope,
                            QGuiApplication::organizationName(), QStringLiteral("DesktopIntegration"))));
#ifdef CORVANE_BUILD_TREE_PROGRAM
    // A developer's build-tree program must not add itself to their login.
    qCInfo(lcPlatform, "Start at login is left as it is: this is the build tree's program");
#else
    startAtLogin.applyFirstRunDefault();
#endif

    host::ConnectionCauseHistory connectionCauses(appMain.connection());
    host::DiagnosticsSources diagnosticsSources{.log = logFile.settings()};
    diagnosticsSources.connection = &appMain.connection();
    diagnosticsSources.causes = &connectionCauses;
    diagnosticsSources.secretStore = host::secretStoreReporter(secretStore);
    diagnosticsSources.flushLog = [&logFile] {
        logFile.flush();
    };
    const auto saveDiagnostics = [diagnosticsSources](const QString &path) {
        return host::writeDiagnostics(path,
                                      host::diagnosticsText(host::gatherDiagnostics(diagnosticsSources)));
    };
    appMain.diagnostics().attach(saveDiagnostics);

    host::StatusTray tray(appMain.connection());
    tray.offerStartAtLogin(startAtLogin);
    host::offerSaveDiagnostics(tray, appMain.diagnostics());
    host::showAtStart(window, host::startWindowFor(host::isStartAtLogin(QCoreApplication::arguments()),
                                                   tray.icon() != nullptr));
    const auto bringToFront = [&window] {
        window.show();
        window.raise();
        window.requestActivate();
    };
    QObject::connect(&instance, &host::SingleInstance::activationRequested, &window, bringToFront);

    QObject::connect(&tray, &host::StatusTray::showWindowRequested, &window, bringToFront);
    QObject::connect(&tray, &host::StatusTray::quitRequested, &app, &QCoreApplication::quit);
    // A status area that comes after a start at login takes the window's place, as it would have at start.
    QObject::connect(&tray, &host::StatusTray::appeared, &window, [&window, &tray, &appMain] {
        host::offerSaveDiagnostics(tray, appMain.diagnostics());
        if (host::isStartAtLogin(QCoreApplication::arguments()))
            window.hide();
    });

    // Turned on or off from the window's menu, a refusal is told in the window (the status area shows
    // its own).
    QObject::connect(&startAtLogin, &StartAtLoginSetting::failed, &appMain,
                     [&appMain, &tray](const QString &message) {
                         if (!tray.icon())
                             appMain.showError(message, QStringLiteral("Start at login"));
                     });
    QObject::connect(&appMain.diagnostics(), &DiagnosticsExport::failed, &appMain,
                     [&appMain](const QString &message) {
                         appMain.showError(message, QStringLiteral("Save diagnostics"));
                     });
    // What the views and messages freed goes back to the system: the client stays open for weeks. Every
    // change the employee could see comes with a frame, or, hidden in the status area, with the icon's.
    // The window's unused pictures and cached render state go too: kept, they only save a reload
    // the next time a page shows them.
    host::MemoryRelease memoryRelease(&window.engine(), std::chrono::seconds(10), [&window] {
        window.releaseResources();
        host::releaseFreeHeap();
    });
    QObject::connect(&window, &QQuickWindow::frameSwapped, &memoryRelease, &host::MemoryRelease::schedule);
    QObject::connect(&appMain.connection(), &ConnectionSummaryFeed::changed, &memoryRelease,
                     &host::MemoryRelease::schedule);
    appMain.main();
    const int exitCode = QGuiApplication::exec();
    // The views go before the services they show.
    window.setSource(QUrl());
    return exitCode;
}
