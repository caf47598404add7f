#pragma once

#include "core/platform/desktop_notification_service.h"

namespace corvane::host {

// Desktop notifications through the freedesktop notification service on the session bus. Without a
// bus or a notification daemon it stays quiet: set-up completes and nothing is shown.
class DbusDesktopNotificationService final : public DesktopNotificationService {
public:
    QCoro::Task<> initialize(QString applicationName) override;
    QCoro::Task<> show(QString title, QString body) override;

    bool isAvailable() const { return m_available; }
    const QString &applicationName() const { return m_applicationName; }

private:
    QString m_applicationName;
    bool m_available = false;
};

} // namespace corvane::host
