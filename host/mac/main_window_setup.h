#pragma once

#include "core/platform/platform_services.h"

#include <functional>

namespace corvane::host {
class MainAppWindow;
}

namespace corvane::host::mac {

// The main window's set-up, in its fixed order: the view (and its engine) exists already; the frame
// the window was given is read, the view becomes the window's content, the frame is put back with a
// redisplay, and only then `registerPlugins` installs the serial-number channel and the platform
// services. Gives what `registerPlugins` gave.
PlatformServices setUpMainWindow(MainAppWindow &window,
                                 const std::function<PlatformServices()> &registerPlugins);

} // namespace corvane::host::mac
