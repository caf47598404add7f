/*
 * Registers the desktop notification service as a singleton built asynchronously. The factory
 * starts a coroutine that builds the service from the platform's application information and
 * notification facility, awaits its init, and only then hands the service over.
 */
#include "local_notification_di.h"

#include "core/di/service_locator.h"
#include "data/local_notification/local_notification_service.h"

namespace corvane {

namespace {
// An exception from init leaves this task through the co_await, so no half-set-up service is
// returned.
QCoro::Task<std::shared_ptr<popups::LocalNotificationService>>
startNotifications(std::shared_ptr<AppInfoService> appInfo,
                   std::shared_ptr<DesktopNotificationService> notifications) {
    auto service =
        std::make_shared<popups::LocalNotificationService>(std::move(appInfo), std::move(notifications));
    co_await service->init();
    co_return service;
}
} // namespace

void LocalNotificationDI::setup(const AppEnvironment &env) const {
    env.locator.registerSingletonAsync<popups::LocalNotificationService>(
        [appInfo = env.platform.appInfo, notifications = env.platform.desktopNotifications] {
            return startNotifications(appInfo, notifications);
        });
}

} // namespace corvane
