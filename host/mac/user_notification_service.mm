#include "host/mac/user_notification_service.h"

#include "core/logging/log_categories.h"

#import <Foundation/Foundation.h>
#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QUuid>
#import <UserNotifications/UserNotifications.h>
#include <memory>

// The framework calls its delegate on a queue of its own: every call is handed to the application's
// thread before it reaches the service, which may be gone by then.
@interface CorvaneNotificationDelegate : NSObject <UNUserNotificationCenterDelegate>
@property(nonatomic, copy) void (^clicked)(void);
@end

@implementation CorvaneNotificationDelegate

// Shown as a banner even while the application is in front: it notifies only while its window is
// hidden, and the status area's icon keeps it "active" in the system's eyes.
- (void)userNotificationCenter:(UNUserNotificationCenter *)center
       willPresentNotification:(UNNotification *)notification
         withCompletionHandler:(void (^)(UNNotificationPresentationOptions))completionHandler {
    (void)center;
    (void)notification;
    if (@available(macOS 11.0, *))
        completionHandler(UNNotificationPresentationOptionBanner | UNNotificationPresentationOptionList);
    else
        completionHandler(UNNotificationPresentationOptionAlert);
}

- (void)userNotificationCenter:(UNUserNotificationCenter *)center
    didReceiveNotificationResponse:(UNNotificationResponse *)response
             withCompletionHandler:(void (^)(void))completionHandler {
    (void)center;
    if ([response.actionIdentifier isEqualToString:UNNotificationDefaultActionIdentifier] && self.clicked)
        self.clicked();
    completionHandler();
}

@end

namespace corvane::host::mac {

struct UserNotificationService::Bridge {
    CorvaneNotificationDelegate *delegate = nil;
    // Cleared when the service goes; the framework's answers check it on the application's thread.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    // Outside a bundle the framework raises instead of answering.
    bool inBundle = NSBundle.mainBundle.bundleIdentifier != nil;
    bool allowed = false;
};

UserNotificationService::UserNotificationService() : m_bridge(std::make_unique<Bridge>()) {
    if (!m_bridge->inBundle)
        return;
    m_bridge->delegate = [[CorvaneNotificationDelegate alloc] init];
    // The delegate must be in place before the application has finished launching, or a click that
    // started it is lost.
    UNUserNotificationCenter.currentNotificationCenter.delegate = m_bridge->delegate;
}

UserNotificationService::~UserNotificationService() {
    *m_bridge->alive = false;
    if (m_bridge->delegate) {
        m_bridge->delegate.clicked = nil;
        if (UNUserNotificationCenter.currentNotificationCenter.delegate == m_bridge->delegate)
            UNUserNotificationCenter.currentNotificationCenter.delegate = nil;
    }
}

QCoro::Task<> UserNotificationService::initialize(QString applicationName) {
    (void)applicationName; // the system names the bundle itself
    if (!m_bridge->inBundle) {
        qCInfo(lcPlatform, "Desktop notifications are off: the program does not run from its bundle");
        co_return;
    }
    QPointer<QCoreApplication> app(QCoreApplication::instance());
    Bridge *bridge = m_bridge.get();
    std::shared_ptr<bool> alive = m_bridge->alive;
    m_bridge->delegate.clicked = ^{
      QMetaObject::invokeMethod(
          app,
          [this, alive] {
              if (*alive)
                  activated();
          },
          Qt::QueuedConnection);
    };
    [UNUserNotificationCenter.currentNotificationCenter
        requestAuthorizationWithOptions:(UNAuthorizationOptionAlert | UNAuthorizationOptionSound)
                      completionHandler:^(BOOL granted, NSError *error) {
                        const QString reason =
                            error ? QString::fromNSString(error.localizedDescription) : QString();
                        QMetaObject::invokeMethod(
                            app,
                            [bridge, alive, granted, reason] {
                                if (!*alive)
                                    return;
                                bridge->allowed = granted;
                                if (!granted)
                                    qCInfo(lcPlatform).noquote()
                                        << QStringLiteral("Desktop notifications are not allowed") +
                                               (reason.isEmpty() ? QString() : QStringLiteral(": ") + reason);
                            },
                            Qt::QueuedConnection);
                      }];
    co_return;
}

QCoro::Task<> UserNotificationService::show(QString title, QString body) {
    if (!m_bridge->inBundle || !m_bridge->allowed)
        co_return;
    UNMutableNotificationContent *content = [[UNMutableNotificationContent alloc] init];
    content.title = title.toNSString();
    content.body = body.toNSString();
    UNNotificationRequest *request = [UNNotificationRequest
        requestWithIdentifier:QUuid::createUuid().toString(QUuid::WithoutBraces).toNSString()
                      content:content
                      trigger:nil];
    [UNUserNotificationCenter.currentNotificationCenter
        addNotificationRequest:request
         withCompletionHandler:^(NSError *error) {
           if (error)
               qCWarning(lcPlatform, "A desktop notification was not shown: %s",
                         qUtf8Printable(QString::fromNSString(error.localizedDescription)));
         }];
    co_return;
}

} // namespace corvane::host::mac
