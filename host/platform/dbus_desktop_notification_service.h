#pragma once

#include "core/platform/desktop_notification_service.h"

#include <QSet>
#include <memory>

namespace corvane::host {

// Desktop notifications through the freedesktop notification service on the session bus, with the
// application's icon and desktop entry, so the desktop names the sender and lets the user mute it.
// Without a bus or a notification daemon it stays quiet: set-up completes and nothing is shown.
class DbusDesktopNotificationService final : public DesktopNotificationService {
public:
    DbusDesktopNotificationService();
    ~DbusDesktopNotificationService() override;

    // The icon the desktop entry names, from the icon theme.
    static constexpr const char *iconName = "corvane";

    QCoro::Task<> initialize(QString applicationName) override;
    QCoro::Task<> show(QString title, QString body) override;

    bool isAvailable() const { return m_available; }
    const QString &applicationName() const { return m_applicationName; }

private:
    class Listener;
    // Not a QObject itself: a second base ahead of this interface would put the interface's coroutines
    // behind an adjusting thunk, which this compiler gets wrong.
    std::unique_ptr<Listener> m_listener;
    void onActionInvoked(uint id, const QString &action);
    void onClosed(uint id);

    QString m_applicationName;
    bool m_available = false;
    bool m_listening = false;
    // Those of this run: a click on another application's notification is not ours.
    QSet<uint> m_shown;
};

} // namespace corvane::host
