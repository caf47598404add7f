#include "host/mac/login_item.h"

#include "core/exceptions/corvane_error.h"

#import <Foundation/Foundation.h>
#import <ServiceManagement/ServiceManagement.h>

namespace corvane::host::mac {

namespace {

// The bundle's launch agent (Contents/Library/LaunchAgents, made by packaging/macos.cmake): it starts the
// bundle's program with host::autostartArgument(), so that a start at login leaves the focus where it
// is. The application itself as a login item would be started without arguments, like any other start.
NSString *const kAgentPlist = @"com.corvane.desktop.login.plist";

SMAppService *agent() API_AVAILABLE(macos(13.0)) {
    return [SMAppService agentServiceWithPlistName:kAgentPlist];
}

// Unregistering what is not registered reports an error; there is nothing to undo then.
void unregister(SMAppService *service) API_AVAILABLE(macos(13.0)) {
    if (service.status == SMAppServiceStatusNotRegistered || service.status == SMAppServiceStatusNotFound)
        return;
    NSError *error = nil;
    if (![service unregisterAndReturnError:&error])
        throw CorvaneError(QStringLiteral("The login item cannot be removed: %1")
                               .arg(QString::fromNSString(error.localizedDescription)));
}

} // namespace

bool LoginItem::isEnabled() const {
    if (@available(macOS 13.0, *)) {
        // Earlier versions registered the application itself; that still starts it at login.
        return agent().status == SMAppServiceStatusEnabled ||
               SMAppService.mainAppService.status == SMAppServiceStatusEnabled;
    }
    return false;
}

void LoginItem::setEnabled(bool enabled) {
    if (@available(macOS 13.0, *)) {
        // One login item at most: the application registered by an earlier version goes either way.
        unregister(SMAppService.mainAppService);
        SMAppService *service = agent();
        if (!enabled) {
            unregister(service);
            return;
        }
        NSError *error = nil;
        // launchd starts a newly registered agent at once; that start finds this client running and
        // only asks it to come to the front, which is where the user is while turning this on.
        if (![service registerAndReturnError:&error])
            throw CorvaneError(QStringLiteral("The login item cannot be added: %1")
                                   .arg(QString::fromNSString(error.localizedDescription)));
        // Where the user must allow login items first, the system's page for them is where to do it.
        if (service.status == SMAppServiceStatusRequiresApproval)
            [SMAppService openSystemSettingsLoginItems];
        return;
    }
    if (enabled)
        throw CorvaneError(QStringLiteral("Starting at login needs macOS 13 or later"));
}

} // namespace corvane::host::mac
