#include "host/mac/app_delegate.h"

#import <AppKit/AppKit.h>

// The view toolkit keeps its own delegate for the application's life; this one answers the one question
// the application decides itself and hands every other message on to it.
@interface AppDelegate : NSObject <NSApplicationDelegate>
@property(nonatomic, strong) id<NSApplicationDelegate> toolkitDelegate;
- (instancetype)initWithToolkitDelegate:(id<NSApplicationDelegate>)toolkitDelegate;
@end

@implementation AppDelegate

- (instancetype)initWithToolkitDelegate:(id<NSApplicationDelegate>)toolkitDelegate {
    if ((self = [super init]))
        _toolkitDelegate = toolkitDelegate;
    return self;
}

// No window-less state: closing the main window quits.
- (BOOL)applicationShouldTerminateAfterLastWindowClosed:(NSApplication *)sender {
    (void)sender;
    return YES;
}

- (BOOL)respondsToSelector:(SEL)selector {
    return [super respondsToSelector:selector] || [self.toolkitDelegate respondsToSelector:selector];
}

- (id)forwardingTargetForSelector:(SEL)selector {
    if ([self.toolkitDelegate respondsToSelector:selector])
        return self.toolkitDelegate;
    return [super forwardingTargetForSelector:selector];
}

@end

namespace corvane::host::mac {

void installAppDelegate() {
    NSApplication *application = [NSApplication sharedApplication];
    // The application holds its delegate weakly: this one lives as long as the process.
    static AppDelegate *delegate = nil;
    if (delegate)
        return;
    delegate = [[AppDelegate alloc] initWithToolkitDelegate:application.delegate];
    application.delegate = delegate;
}

} // namespace corvane::host::mac
