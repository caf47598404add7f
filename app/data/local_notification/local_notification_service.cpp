#include "data/local_notification/local_notification_service.h"

#include "core/exceptions/corvane_error.h"

namespace corvane::popups {

LocalNotificationService::LocalNotificationService(std::shared_ptr<AppInfoService> appInfo,
                                                   std::shared_ptr<DesktopNotificationService> notifications)
    : m_appInfo(std::move(appInfo)), m_notifications(std::move(notifications)) {}

QCoro::Task<> LocalNotificationService::init() {
    if (!m_appInfo)
        throw CorvaneError(
            QStringLiteral("LocalNotificationService needs the application information service"));
    const AppInfo info = co_await m_appInfo->appInfo();
    // Without a facility there is nothing to set up; nothing is ever shown through it either.
    if (m_notifications)
        co_await m_notifications->initialize(info.appName);
    m_ready = true;
}

} // namespace corvane::popups
