#include "host/mac/main_window_setup.h"

#include "host/main_app_window.h"

#import <AppKit/AppKit.h>

namespace corvane::host::mac {

PlatformServices setUpMainWindow(MainAppWindow &window,
                                 const std::function<PlatformServices()> &registerPlugins) {
    // Creating the native view also creates its window, with the frame the application asked for.
    NSView *view = reinterpret_cast<NSView *>(window.winId());
    NSWindow *nativeWindow = view.window;
    const NSRect frame = nativeWindow ? nativeWindow.frame : NSZeroRect;
    if (nativeWindow && nativeWindow.contentView != view)
        nativeWindow.contentView = view;
    // Making the view the content resizes the window to the view; the frame read first wins.
    if (nativeWindow)
        [nativeWindow setFrame:frame display:YES];
    return registerPlugins();
}

} // namespace corvane::host::mac
