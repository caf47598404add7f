#include "corvane_client/away_notifications.h"

#include "core/async/detached_task.h"
#include "core/logging/log_categories.h"

#include <QWindow>

namespace corvane {

AwayNotifications::AwayNotifications(std::shared_ptr<DesktopNotificationService> notifications,
                                     TimerSource &timers, QWindow *window, QObject *parent)
    : QObject(parent), m_notifications(std::move(notifications)), m_window(window), m_hasWindow(window),
      m_outageTimer(timers.createTimer()) {
    m_outageTimer->setSingleShot(true);
    connect(m_outageTimer.get(), &AppTimer::timeout, this, &AwayNotifications::outageLasted);
    if (m_notifications)
        m_notifications->setActivationHandler([this] { Q_EMIT showWindowRequested(); });
}

bool AwayNotifications::windowShown() const {
    // A window that is gone can show nothing: the desktop is the only way left.
    if (!m_hasWindow)
        return true;
    return m_window && m_window->isVisible();
}

void AwayNotifications::notify(const QString &title, const QString &body) {
    if (!m_notifications || windowShown())
        return;
    qCInfo(lcPopups, "The window is hidden: \"%s\" goes to the desktop's notifications",
           qUtf8Printable(title));
    runDetached(m_notifications->show(title, body), lcPopups(),
                QStringLiteral("Showing a desktop notification"));
}

void AwayNotifications::sessionEnded() {
    //: The title of the desktop notification sent, while the window is hidden, when the employee was
    //: signed out.
    notify(qtTrId("awayNotification.sessionEndedTitle"), qtTrId("popupNotification.message.sessionEnded"));
}

void AwayNotifications::connectionChanged(bool signedIn, bool serverReachable) {
    const bool outage = signedIn && !serverReachable;
    if (outage == m_outage)
        return;
    m_outage = outage;
    if (outage) {
        m_outageTimer->start(kOutage);
        return;
    }
    m_outageTimer->stop();
    // The return is told only to whoever was told of the outage, and not after a sign-out.
    if (m_outageTold && signedIn)
        notify(qtTrId("awayNotification.backTitle"), qtTrId("awayNotification.backMessage"));
    m_outageTold = false;
}

void AwayNotifications::outageLasted() {
    if (!m_outage || windowShown())
        return;
    m_outageTold = true;
    notify(qtTrId("awayNotification.outageTitle"), qtTrId("awayNotification.outageMessage"));
}

void AwayNotifications::updateReady(const QString &version) {
    if (m_updatesTold.contains(version) || windowShown())
        return;
    m_updatesTold.insert(version);
    notify(qtTrId("awayNotification.updateTitle"), qtTrId("awayNotification.updateMessage").arg(version));
}

} // namespace corvane
