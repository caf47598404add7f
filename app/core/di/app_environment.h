#pragma once

#include "core/config/app_config.h"
#include "core/platform/platform_services.h"

namespace corvane {

class ServiceLocator;
class TimerSource;

// What the registration groups build services from: the locator, the settings and the host's services.
struct AppEnvironment {
    ServiceLocator &locator;
    AppConfig config;
    PlatformServices platform;
    TimerSource &timers;
};

} // namespace corvane
