#pragma once

#include "core/platform/desktop_notification_service.h"

#include <memory>

namespace corvane::host::mac {

// Desktop notifications on macOS through the user-notification framework, shown as the bundle's own
// (its name and icon, muted or allowed in System Settings, Notifications). The first use asks the user
// for permission; refused, or outside a bundle (no identifier to send them as), it stays quiet.
// A click on one brings the activation handler.
class UserNotificationService final : public DesktopNotificationService {
public:
    UserNotificationService();
    ~UserNotificationService() override;

    QCoro::Task<> initialize(QString applicationName) override;
    QCoro::Task<> show(QString title, QString body) override;

private:
    struct Bridge;
    std::unique_ptr<Bridge> m_bridge;
};

} // namespace corvane::host::mac
