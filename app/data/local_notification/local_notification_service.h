#pragma once

#include "core/platform/app_info_service.h"
#include "core/platform/desktop_notification_service.h"

#include <QCoroTask>
#include <memory>

namespace corvane::popups {

// Sets up the platform's desktop notifications with the application's name. Nothing in the
// application shows one; the set-up is all it does.
class LocalNotificationService {
public:
    LocalNotificationService(std::shared_ptr<AppInfoService> appInfo,
                             std::shared_ptr<DesktopNotificationService> notifications);

    // Raises when the application information cannot be read or the facility refuses the set-up.
    QCoro::Task<> init();
    bool isReady() const { return m_ready; }

private:
    std::shared_ptr<AppInfoService> m_appInfo;
    std::shared_ptr<DesktopNotificationService> m_notifications;
    bool m_ready = false;
};

} // namespace corvane::popups
