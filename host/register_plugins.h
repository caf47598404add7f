#pragma once

#include "core/platform/platform_services.h"

class QNetworkAccessManager;

namespace corvane {
struct AppConfig;
class TimerSource;
} // namespace corvane

namespace corvane::host {

class MainAppWindow;

// Installs the serial-number channel, then registers the native side of every platform service the
// host has, in the fixed plug-in order.
PlatformServices registerGeneratedPlugins(MainAppWindow &window, QNetworkAccessManager &network,
                                          TimerSource &timers, const AppConfig &config);

} // namespace corvane::host
