#pragma once

#include "core/platform/app_info_service.h"
#include "core/platform/connectivity_service.h"
#include "core/platform/desktop_notification_service.h"
#include "core/platform/host_info_service.h"
#include "core/platform/key_value_store.h"
#include "core/platform/method_channel.h"
#include "core/platform/start_at_login_service.h"
#include "core/platform/update_installer.h"
#include "core/platform/updater.h"
#include "core/platform/url_launcher.h"
#include "core/platform/window_size_service.h"

#include <memory>

namespace corvane {

// The platform services the host hands to the app library. A service the host has no implementation
// for stays empty; the code that needs it reports that clearly instead of crashing.
struct PlatformServices {
    std::shared_ptr<Updater> updater;
    std::shared_ptr<UpdateInstaller> updateInstaller;
    std::shared_ptr<ConnectivityService> connectivity;
    std::shared_ptr<WindowSizeService> windowSize;
    std::shared_ptr<HostInfoService> hostInfo;
    std::shared_ptr<DesktopNotificationService> desktopNotifications;
    std::shared_ptr<AppInfoService> appInfo;
    std::shared_ptr<KeyValueStore> keyValueStore;
    std::shared_ptr<SecretStore> secretStore;
    std::shared_ptr<UrlLauncher> urlLauncher;
    std::shared_ptr<StartAtLoginService> startAtLogin;
    std::shared_ptr<MethodChannelRegistry> channels = std::make_shared<MethodChannelRegistry>();
};

} // namespace corvane
