#include "host/platform/dbus_desktop_notification_service.h"

#include <QCoroSignal>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>
#include <memory>

namespace corvane::host {

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");

QCoro::Task<QDBusMessage> callAsync(QDBusMessage message) {
    const QDBusPendingCall call = QDBusConnection::sessionBus().asyncCall(message, 5000);
    auto watcher = std::make_unique<QDBusPendingCallWatcher>(call);
    if (!watcher->isFinished())
        co_await qCoro(watcher.get(), &QDBusPendingCallWatcher::finished);
    co_return watcher->reply();
}

} // namespace

QCoro::Task<> DbusDesktopNotificationService::initialize(QString applicationName) {
    m_applicationName = std::move(applicationName);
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
}

QCoro::Task<> DbusDesktopNotificationService::show(QString title, QString body) {
    if (!m_available)
        co_return;
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, service, QStringLiteral("Notify"));
    message << m_applicationName << uint(0) << QString() << title << body << QStringList() << QVariantMap()
            << int(-1);
    const QDBusMessage reply = co_await callAsync(message);
    if (reply.type() != QDBusMessage::ReplyMessage)
        qInfo("Desktop notification not shown: %s", qUtf8Printable(reply.errorMessage()));
}

} // namespace corvane::host
