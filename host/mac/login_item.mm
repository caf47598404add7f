#include "host/mac/login_item.h"

#include "core/exceptions/corvane_error.h"

#import <Foundation/Foundation.h>
#import <ServiceManagement/ServiceManagement.h>

namespace corvane::host::mac {

bool LoginItem::isEnabled() const {
    if (@available(macOS 13.0, *))
        return SMAppService.mainAppService.status == SMAppServiceStatusEnabled;
    return false;
}

void LoginItem::setEnabled(bool enabled) {
    if (@available(macOS 13.0, *)) {
        SMAppService *service = SMAppService.mainAppService;
        NSError *error = nil;
        // Unregistering what is not registered reports an error; there is nothing to undo then.
        if (!enabled && service.status == SMAppServiceStatusNotRegistered)
            return;
        const BOOL done =
            enabled ? [service registerAndReturnError:&error] : [service unregisterAndReturnError:&error];
        if (!done)
            throw CorvaneError(QStringLiteral("The login item cannot be %1: %2")
                                   .arg(enabled ? QStringLiteral("added") : QStringLiteral("removed"),
                                        QString::fromNSString(error.localizedDescription)));
        // Where the user must allow login items first, the system's page for them is where to do it.
        if (enabled && service.status == SMAppServiceStatusRequiresApproval)
            [SMAppService openSystemSettingsLoginItems];
        return;
    }
    if (enabled)
        throw CorvaneError(QStringLiteral("Starting at login needs macOS 13 or later"));
}

} // namespace corvane::host::mac
