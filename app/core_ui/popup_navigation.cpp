/*
 * Shows pop-ups on the notification stack exposed by the router, from C++ through the
 * PopupNavigation functions and from QML through PopupNavigator. Each path resolves the stack with
 * stackOf, logs the title and adds the notification as a variant; showFailure turns a caught
 * exception into an error pop-up.
 */
#include "core_ui/popup_navigation.h"

#include "core/exceptions/app_exception.h"
#include "core/logging/log_categories.h"
#include "popup_notification_stack/popup_stack_controller.h"

#include <QQmlEngine>

namespace corvane::popups {

namespace {

PopupStackController &stackOf(PopupHostSource &router) {
    // A null host also fails the cast, giving the same error as a host of another type.
    auto *stack = qobject_cast<PopupStackController *>(router.popupHost());
    if (!stack)
        throw PopupNavigationError(QStringLiteral("No pop-up stack is placed above the router's pages"));
    return *stack;
}

} // namespace

namespace PopupNavigation {

QString showPopup(PopupHostSource &router, std::shared_ptr<const PopupNotification> notification) {
    if (!notification)
        throw PopupNavigationError(QStringLiteral("A pop-up needs a notification"));
    PopupStackController &stack = stackOf(router);
    // The title is a localization key; the message may hold outside text, so it is logged only when
    // the category's debug output is asked for.
    qCInfo(lcPopups, "Pop-up shown: %s", qUtf8Printable(notification->title()));
    if (notification->message())
        qCDebug(lcPopups, "Pop-up message: %s", qUtf8Printable(*notification->message()));
    return stack.addItem(PopupNotificationValue(std::move(notification)).toVariant());
}

QString showError(PopupHostSource &router, std::optional<QString> message,
                  std::optional<QString> failedStep) {
    // With neither message nor step the shared default error is reused.
    if (!message && !failedStep)
        return showPopup(router, ErrorPopupNotification::defaultError());
    return showPopup(router, std::make_shared<const ErrorPopupNotification>(
                                 std::move(message), ErrorPopupNotification::errorTitle,
                                 ErrorPopupNotification::errorIcon, std::move(failedStep)));
}

void showFailure(PopupHostSource &router, std::exception_ptr failure, const QLoggingCategory &category,
                 const char *what, std::optional<QString> failedStep) {
    std::optional<QString> message;
    try {
        // Rethrowing sorts the failure: an AppException gives its message to the pop-up and only
        // its class name to the log; other exceptions log their text and leave the message empty.
        std::rethrow_exception(failure);
    } catch (const AppException &error) {
        message = error.message();
        qCWarning(category, "%s: %s", what, error.className());
    } catch (const std::exception &error) {
        qCWarning(category, "%s: %s", what, error.what());
    } catch (...) {
        qCWarning(category, "%s", what);
    }
    // A pop-up that cannot be shown is logged, not thrown, so showFailure can run inside a catch
    // block.
    try {
        showError(router, std::move(message), std::move(failedStep));
    } catch (const std::exception &error) {
        qCWarning(category, "%s; the pop-up cannot be shown: %s", what, error.what());
    }
}

} // namespace PopupNavigation

QString PopupNavigator::showPopup(QObject *router, const QVariant &notification) const {
    // dynamic_cast, since PopupHostSource is a plain interface beside QObject.
    auto *host = dynamic_cast<PopupHostSource *>(router);
    const auto value = notification.value<PopupNotificationValue>();
    try {
        if (!host)
            throw PopupNavigationError(QStringLiteral("showPopup needs the application's router"));
        if (!value.isValid())
            throw PopupNavigationError(QStringLiteral("showPopup needs a pop-up notification"));
        return PopupNavigation::showPopup(*host, value.notification());
    } catch (const PopupNavigationError &error) {
        // Only PopupNavigationError is caught: it becomes a JavaScript exception in the calling
        // engine, or a warning without one, and the result is empty.
        if (QQmlEngine *engine = qmlEngine(this))
            engine->throwError(error.text());
        else
            qWarning("%s", error.what());
        return {};
    }
}

} // namespace corvane::popups
