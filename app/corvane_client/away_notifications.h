#pragma once

#include "core/async/timer_source.h"
#include "core/platform/desktop_notification_service.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <chrono>
#include <memory>

class QWindow;

namespace corvane {

// What needs the employee while the window is hidden (started at login, waiting in the status area)
// reaches them through the desktop's notifications: with the window shown, the window's own pop-ups and
// dialog tell them, and nothing goes to the desktop. Each event is told at most once.
class AwayNotifications final : public QObject {
    Q_OBJECT

public:
    // How long the server must stay out of reach before a hidden client says so.
    static constexpr std::chrono::minutes kOutage{5};

    // Without a window (a host that has none) the employee is taken to be looking: nothing is sent.
    AwayNotifications(std::shared_ptr<DesktopNotificationService> notifications, TimerSource &timers,
                      QWindow *window, QObject *parent = nullptr);

    // The session could not be renewed and the employee was signed out.
    void sessionEnded();
    // What the signed-in page shows about the server; an outage counts from the first unreachable report.
    void connectionChanged(bool signedIn, bool serverReachable);
    // A release this client installs itself is offered; each version is told once.
    void updateReady(const QString &version);

Q_SIGNALS:
    // The employee clicked one of the notifications.
    void showWindowRequested();

private:
    bool windowShown() const;
    void notify(const QString &title, const QString &body);
    void outageLasted();

    std::shared_ptr<DesktopNotificationService> m_notifications;
    QPointer<QWindow> m_window;
    const bool m_hasWindow;
    std::unique_ptr<AppTimer> m_outageTimer;
    bool m_outage = false;
    bool m_outageTold = false;
    QSet<QString> m_updatesTold;
};

} // namespace corvane
