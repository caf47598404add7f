#pragma once

#include "core/platform/platform_services.h"

class QNetworkAccessManager;

namespace corvane {
class TimerSource;
}

namespace corvane::host {

class MainAppWindow;

// Registers the native side of every platform service the host has, in the fixed plug-in order.
PlatformServices registerGeneratedPlugins(MainAppWindow &window, QNetworkAccessManager &network,
                                          TimerSource &timers);

} // namespace corvane::host
