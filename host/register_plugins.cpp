#include "register_plugins.h"

#include "core/config/app_config.h"
#include "core/config/build_info.h"
#include "core/logging/log_categories.h"
#include "core/updater/appcast_updater.h"
#include "core/updater/update_delivery.h"
#include "core/updater/update_signature.h"
#include "host/main_app_window.h"
#include "host/platform/desktop_url_launcher.h"
#include "host/platform/file_connectivity_service.h"
#include "host/platform/file_secret_store.h"
#include "host/platform/keychain_secret_store.h"
#include "host/platform/login_start.h"
#include "host/platform/network_information_connectivity_service.h"
#include "host/platform/qsettings_key_value_store.h"
#include "host/platform/quick_window_size_service.h"
#include "host/platform/static_app_info_service.h"
#include "host/platform/system_host_info_service.h"
#include "host/platform/xdg_autostart_entry.h"
#include "host/serial_number_channel.h"

#include <QCoreApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QSysInfo>

#ifdef Q_OS_MACOS
#include "host/mac/bundle_update_installer.h"
#include "host/mac/login_item.h"
#include "host/mac/user_notification_service.h"
#else
#include "host/platform/dbus_desktop_notification_service.h"
#include "host/platform/packagekit_update_installer.h"
#endif

namespace corvane::host {

namespace {

std::unique_ptr<UpdateDelivery> makeUpdateDelivery(QNetworkAccessManager &network,
                                                   std::shared_ptr<UpdateInstaller> installer) {
    std::shared_ptr<const UpdateSignatureVerifier> verifier;
    try {
        verifier = std::make_shared<const UpdateSignatureVerifier>(UpdateSignatureVerifier::builtIn());
    } catch (const UpdateKeyError &error) {
        // Nothing unverified is ever installed: without keys the client only offers the download link.
        qCCritical(lcUpdater, "Updates cannot be installed: %s", error.what());
    }
    return std::make_unique<UpdateDelivery>(
        network, std::move(verifier), std::move(installer),
        UpdateDelivery::Settings{.folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
                                           QStringLiteral("/updates"),
#ifdef Q_OS_MACOS
                                 .fileSuffix = QStringLiteral(".zip"),
                                 .packageName = QStringLiteral("com.corvane.desktop"),
#else
                                 .fileSuffix = QStringLiteral(".deb"),
                                 .packageName = QStringLiteral("corvane"),
#endif
                                 .runningVersion = build::buildNumber()});
}

} // namespace

PlatformServices registerGeneratedPlugins(MainAppWindow &window, QNetworkAccessManager &network,
                                          TimerSource &timers, const AppConfig &config) {
    PlatformServices services;
    SerialNumberChannel::create(*services.channels, &SerialNumberChannel::platformSerialNumber,
                                config.developmentSerialNumber);
    // 1. application updater; it downloads and installs through the installer made below (12)
    AppcastUpdater::Settings updaterSettings{.runningVersion = build::buildNumber(),
                                             .systemVersion = QSysInfo::productVersion()};
    // The rollout group outlives sign-out, which empties the preferences file: a file of its own.
    updaterSettings.rolloutStore = std::make_shared<QSettingsKeyValueStore>(
        std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                    QCoreApplication::organizationName(), QStringLiteral("Updates")));
    auto updater = std::make_shared<AppcastUpdater>(network, timers, std::move(updaterSettings));
    services.updater = updater;
    // 2. connectivity watch
    if (const QString file = qEnvironmentVariable("CORVANE_CONNECTIVITY_FILE"); !file.isEmpty())
        services.connectivity = std::make_shared<FileConnectivityService>(file);
    else
        services.connectivity = std::make_shared<NetworkInformationConnectivityService>();
    // 3. window sizing
    services.windowSize = std::make_shared<QuickWindowSizeService>(window);
    // 4. device information
    services.hostInfo = std::make_shared<SystemHostInfoService>();
    // 5. desktop notifications
#ifdef Q_OS_MACOS
    services.desktopNotifications = std::make_shared<mac::UserNotificationService>();
#else
    services.desktopNotifications = std::make_shared<DbusDesktopNotificationService>();
#endif
    // 6. application information
    services.appInfo = std::make_shared<StaticAppInfoService>(
        AppInfo{QCoreApplication::applicationName(), build::version(), build::buildNumber()});
    // 7. file-system paths: QStandardPaths serves directly
    // 8. persistent key-value store, and the secret store for tokens
    services.keyValueStore = QSettingsKeyValueStore::openDefault();
    auto secretStore = std::make_shared<KeychainSecretStore>(
        QCoreApplication::applicationName(),
        std::make_shared<FileSecretStore>(FileSecretStore::defaultPath()));
    // Answered while the window loads; the stored session is the first thing the start-up reads.
    secretStore->startProbe();
    services.secretStore = std::move(secretStore);
    // 9. database: the image cache keeps its own files
    // 10. URL launcher
    services.urlLauncher = std::make_shared<DesktopUrlLauncher>();
    // 11. start at login
#ifdef Q_OS_MACOS
    services.startAtLogin = std::make_shared<mac::LoginItem>();
#else
    // Named as the installed desktop entry is, so that desktops see one application, not two.
    services.startAtLogin = std::make_shared<XdgAutostartEntry>(QStringLiteral("com.corvane.desktop"),
                                                                QStringList{autostartArgument()});
#endif
    // 12. update installer: only the installed program replaces itself, never a build tree's
#ifdef Q_OS_MACOS
    services.updateInstaller =
        std::make_shared<mac::BundleUpdateInstaller>(QCoreApplication::arguments().mid(1));
#else
    services.updateInstaller = std::make_shared<PackageKitUpdateInstaller>(
        PackageKitUpdateInstaller::Settings{.installedProgram = QStringLiteral(CORVANE_INSTALLED_PROGRAM),
                                            .runningProgram = QCoreApplication::applicationFilePath(),
                                            .arguments = QCoreApplication::arguments().mid(1)});
#endif
    updater->setDelivery(makeUpdateDelivery(network, services.updateInstaller));
    return services;
}

} // namespace corvane::host
