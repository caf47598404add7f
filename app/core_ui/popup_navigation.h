#pragma once

#include "core/exceptions/corvane_error.h"
#include "core_ui/popup_host_source.h"
#include "core_ui/popup_notification.h"

#include <QLoggingCategory>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <exception>
#include <memory>

namespace corvane::popups {

// Showing a pop-up before the stack above the router's pages exists is an error of the caller.
class PopupNavigationError : public CorvaneError {
public:
    using CorvaneError::CorvaneError;
};

namespace PopupNavigation {
// Adds the notification to the stack placed above the router's pages; its UUID.
QString showPopup(PopupHostSource &router, std::shared_ptr<const PopupNotification> notification);
// An error pop-up with the given message, or the shared default one when there is none. `failedStep`
// names the endpoint or step that failed, for the pop-up's error report.
QString showError(PopupHostSource &router, std::optional<QString> message,
                  std::optional<QString> failedStep = std::nullopt);
// A failure as an error pop-up: an AppException's message, or the default text for any other failure.
// "<what>: <class>" goes to the log (the class only: a message may carry an answer's body). A pop-up
// that cannot be shown is logged, never raised: the failure was handled either way.
void showFailure(PopupHostSource &router, std::exception_ptr failure, const QLoggingCategory &category,
                 const char *what, std::optional<QString> failedStep = std::nullopt);
} // namespace PopupNavigation

// PopupNavigation for QML.
class PopupNavigator : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE QString showPopup(QObject *router, const QVariant &notification) const;
};

} // namespace corvane::popups
