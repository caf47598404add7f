/*
 * Sends desktop notifications through the freedesktop notification service on the session bus.
 * initialize checks the bus and asks the service for its server information; only a reply marks
 * the service available and hooks its ActionInvoked and NotificationClosed signals to a Listener.
 * show sends Notify with a default action and remembers the returned id. A click on a remembered
 * id's default action emits activated, and a close forgets the id. Until initialize succeeds, show
 * does nothing.
 */
#include "host/platform/dbus_desktop_notification_service.h"

#include <QCoroSignal>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QVariantMap>
#include <memory>

namespace corvane::host {

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");

// Runs a bus call without blocking the event loop: the reply is awaited through a watcher, with a
// 5000 ms timeout after which the reply is an error message. A call already finished goes straight
// to its reply.
QCoro::Task<QDBusMessage> callAsync(QDBusMessage message) {
    const QDBusPendingCall call = QDBusConnection::sessionBus().asyncCall(message, 5000);
    auto watcher = std::make_unique<QDBusPendingCallWatcher>(call);
    if (!watcher->isFinished())
        co_await qCoro(watcher.get(), &QDBusPendingCallWatcher::finished);
    co_return watcher->reply();
}

} // namespace

// Takes the service's signals on the service's behalf.
class DbusDesktopNotificationService::Listener final : public QObject {
    Q_OBJECT

public:
    explicit Listener(DbusDesktopNotificationService &service) : m_service(service) {}

public Q_SLOTS:
    void actionInvoked(uint id, const QString &action) { m_service.onActionInvoked(id, action); }
    void closed(uint id, uint) { m_service.onClosed(id); }

private:
    DbusDesktopNotificationService &m_service;
};

DbusDesktopNotificationService::DbusDesktopNotificationService()
    : m_listener(std::make_unique<Listener>(*this)) {}

DbusDesktopNotificationService::~DbusDesktopNotificationService() = default;

QCoro::Task<> DbusDesktopNotificationService::initialize(QString applicationName) {
    m_applicationName = std::move(applicationName);
    // The desktop names the sender by it; an empty one would leave the notification anonymous.
    if (m_applicationName.isEmpty())
        m_applicationName = QGuiApplication::applicationDisplayName();
    // Cleared first, so that a repeated initialize that fails leaves show quiet.
    m_available = false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qInfo("Desktop notifications: no session bus, notifications stay off");
        co_return;
    }
    const QDBusMessage reply = co_await callAsync(
        QDBusMessage::createMethodCall(service, path, service, QStringLiteral("GetServerInformation")));
    if (reply.type() != QDBusMessage::ReplyMessage) {
        qInfo("Desktop notifications: no notification service (%s), notifications stay off",
              qUtf8Printable(reply.errorName()));
        co_return;
    }
    m_available = true;
    // A click comes back as a signal of the service's; only ours are taken (see onActionInvoked).
    if (!m_listening) {
        m_listening = bus.connect(service, path, service, QStringLiteral("ActionInvoked"), m_listener.get(),
                                  SLOT(actionInvoked(uint, QString))) &&
                      bus.connect(service, path, service, QStringLiteral("NotificationClosed"),
                                  m_listener.get(), SLOT(closed(uint, uint)));
    }
}

QCoro::Task<> DbusDesktopNotificationService::show(QString title, QString body) {
    if (!m_available)
        co_return;
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, service, QStringLiteral("Notify"));
    // "default" is what a click on the notification itself invokes.
    const QStringList actions{QStringLiteral("default"), QStringLiteral("Open")};
    // Urgency 1 is the specification's normal level.
    QVariantMap hints{{QStringLiteral("urgency"), QVariant::fromValue(uchar(1))}};
    if (const QString entry = QGuiApplication::desktopFileName(); !entry.isEmpty())
        hints.insert(QStringLiteral("desktop-entry"), entry);
    // Notify's arguments in the specification's order: application name, replaces-id 0 for a new
    // notification, icon, summary, body, actions as id and label pairs, hints, and timeout -1,
    // which leaves the duration to the server.
    message << m_applicationName << uint(0) << QString::fromLatin1(iconName) << title << body << actions
            << hints << int(-1);
    const QDBusMessage reply = co_await callAsync(message);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        qInfo("Desktop notification not shown: %s", qUtf8Printable(reply.errorMessage()));
        co_return;
    }
    // The reply's first argument is the new notification's id; it is remembered so that only
    // clicks on this run's notifications count.
    if (!reply.arguments().isEmpty())
        m_shown.insert(reply.arguments().constFirst().toUInt());
}

void DbusDesktopNotificationService::onActionInvoked(uint id, const QString &action) {
    // Ids of other senders, or of notifications already acted on, are ignored; the id is dropped
    // after its first action, so a second signal for it does nothing.
    if (!m_shown.contains(id))
        return;
    m_shown.remove(id);
    if (action == QLatin1String("default"))
        activated();
}

void DbusDesktopNotificationService::onClosed(uint id) {
    m_shown.remove(id);
}

} // namespace corvane::host

#include "dbus_desktop_notification_service.moc"
