/*
 * Builds pop-up notifications for QML and reads them back for the views. PopupNotifications wraps
 * shared, immutable notifications in PopupNotificationValue. describe flattens a value into a map
 * of plain fields. copyErrorReport turns an error pop-up, with the title and message the view
 * actually showed, into report text and puts it on the clipboard. The default error is one
 * instance that every call hands out.
 */
#include "core_ui/popup_notification.h"

#include "app_theme/app_theme.h"
#include "core/logging/log_categories.h"
#include "core_ui/clipboard.h"
#include "core_ui/error_report.h"

namespace corvane::popups {

std::shared_ptr<const ErrorPopupNotification> ErrorPopupNotification::defaultError() {
    // A function-local static is built once, on first use, even with several threads. Every call
    // gives the same pointer, so two default-error values compare equal under
    // PopupNotificationValue's pointer comparison.
    static const auto instance = std::make_shared<const ErrorPopupNotification>();
    return instance;
}

QColor PopupNotificationValue::backgroundColor() const {
    // A default-constructed value has no notification; it gives an invalid QColor instead of
    // dereferencing null.
    if (!m_notification)
        return {};
    return m_notification->getBackgroundColor(*theme::AppTheme::sharedLightTheme()->colors());
}

QColor PopupNotificationValue::borderColor() const {
    if (!m_notification)
        return {};
    return m_notification->getBorderColor(*theme::AppTheme::sharedLightTheme()->colors());
}

PopupNotificationValue PopupNotifications::error(const QVariant &message) const {
    std::optional<QString> text;
    // An invalid (undefined) or null variant leaves the message absent. An empty string still
    // becomes a present, empty message, so hasMessage is true for it.
    if (message.isValid() && !message.isNull())
        text = message.toString();
    return PopupNotificationValue(std::make_shared<const ErrorPopupNotification>(text));
}

QVariantMap PopupNotifications::describe(const QVariant &notification) const {
    // The type is checked before value<>(), so a string, map or other variant is refused rather
    // than turned into an empty value.
    if (notification.metaType() != QMetaType::fromType<PopupNotificationValue>())
        return {{QStringLiteral("valid"), false}};
    const auto value = notification.value<PopupNotificationValue>();
    if (!value.isValid())
        return {{QStringLiteral("valid"), false}};
    return {{QStringLiteral("valid"), true},
            {QStringLiteral("title"), value.title()},
            {QStringLiteral("hasMessage"), value.hasMessage()},
            {QStringLiteral("message"), value.message()},
            {QStringLiteral("icon"), value.icon()},
            {QStringLiteral("backgroundColor"), value.backgroundColor()},
            {QStringLiteral("borderColor"), value.borderColor()},
            {QStringLiteral("reportsError"), value.reportsError()}};
}

QString PopupNotifications::copyErrorReport(const QVariant &notification, const QString &shownTitle,
                                            const QString &shownMessage) const {
    if (notification.metaType() != QMetaType::fromType<PopupNotificationValue>())
        return {};
    const auto value = notification.value<PopupNotificationValue>();
    // This also refuses an empty value, since reportsError is false without a notification; below,
    // notification() is therefore non-null.
    if (!value.reportsError())
        return {};
    // Falls back to the present moment when the value carries no valid time.
    const QDateTime shownAt = value.shownAt().isValid() ? value.shownAt() : QDateTime::currentDateTimeUtc();
    const QString text =
        ErrorReport::ofThisClient(shownTitle, shownMessage, shownAt, value.notification()->failedStep())
            .toText();
    copyToClipboard(text);
    qCInfo(lcPopups, "Error details copied to the clipboard");
    return text;
}

PopupNotificationValue PopupNotifications::defaultError() const {
    return PopupNotificationValue(ErrorPopupNotification::defaultError());
}

} // namespace corvane::popups
