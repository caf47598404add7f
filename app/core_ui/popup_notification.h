#pragma once

#include "app_theme/app_colors_theme.h"

#include <QColor>
#include <QDateTime>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

namespace corvane::popups {

// The application's kind of notification: a title key, an optional message shown as it stands, an
// icon asset, and the endpoint or step that failed when one is known. Each kind answers its colours
// from the theme's palette.
class PopupNotification {
public:
    PopupNotification(QString title, std::optional<QString> message, QString icon,
                      std::optional<QString> failedStep = std::nullopt)
        : m_title(std::move(title)), m_message(std::move(message)), m_icon(std::move(icon)),
          m_failedStep(std::move(failedStep)) {}
    virtual ~PopupNotification() = default;

    const QString &title() const { return m_title; }
    const std::optional<QString> &message() const { return m_message; }
    const QString &icon() const { return m_icon; }
    const std::optional<QString> &failedStep() const { return m_failedStep; }
    // Whether the pop-up offers to copy its details for a support request.
    virtual bool reportsError() const { return false; }

    virtual QColor getBackgroundColor(const theme::AppColorsTheme &colors) const = 0;
    virtual QColor getBorderColor(const theme::AppColorsTheme &colors) const = 0;

private:
    QString m_title;
    std::optional<QString> m_message;
    QString m_icon;
    std::optional<QString> m_failedStep;
};

class ErrorPopupNotification final : public PopupNotification {
public:
    static inline const QString errorTitle = QStringLiteral("popupNotification.title.error");
    static inline const QString errorIcon = QStringLiteral("assets/visual/icons/error_icon.svg");

    explicit ErrorPopupNotification(std::optional<QString> message = std::nullopt, QString title = errorTitle,
                                    QString icon = errorIcon,
                                    std::optional<QString> failedStep = std::nullopt)
        : PopupNotification(std::move(title), std::move(message), std::move(icon), std::move(failedStep)) {}

    bool reportsError() const override { return true; }

    // Light red on pale red, in both themes.
    QColor getBackgroundColor(const theme::AppColorsTheme &) const override {
        return QColor::fromRgba(0xFFFFEDED);
    }
    QColor getBorderColor(const theme::AppColorsTheme &) const override {
        return QColor::fromRgba(0xFFF4C7C7);
    }

    // The default error pop-up: the error title, no message, the error icon. One shared instance.
    static std::shared_ptr<const ErrorPopupNotification> defaultError();
};

// How a notification travels through QML and the stack's model: a shared, immutable notification.
class PopupNotificationValue {
    Q_GADGET
    QML_VALUE_TYPE(popupNotification)
    Q_PROPERTY(bool valid READ isValid FINAL)
    Q_PROPERTY(QString title READ title FINAL)
    Q_PROPERTY(bool hasMessage READ hasMessage FINAL)
    Q_PROPERTY(QString message READ message FINAL)
    Q_PROPERTY(QString icon READ icon FINAL)
    Q_PROPERTY(QColor backgroundColor READ backgroundColor FINAL)
    Q_PROPERTY(QColor borderColor READ borderColor FINAL)
    Q_PROPERTY(bool reportsError READ reportsError FINAL)

public:
    PopupNotificationValue() = default;
    // The value is made as the pop-up is shown, so it keeps that moment for the error report.
    explicit PopupNotificationValue(std::shared_ptr<const PopupNotification> notification,
                                    QDateTime shownAt = QDateTime::currentDateTimeUtc())
        : m_notification(std::move(notification)), m_shownAt(std::move(shownAt)) {}

    const std::shared_ptr<const PopupNotification> &notification() const { return m_notification; }
    bool isValid() const { return m_notification != nullptr; }
    QString title() const { return m_notification ? m_notification->title() : QString(); }
    bool hasMessage() const { return m_notification && m_notification->message().has_value(); }
    QString message() const { return hasMessage() ? *m_notification->message() : QString(); }
    QString icon() const { return m_notification ? m_notification->icon() : QString(); }
    bool reportsError() const { return m_notification && m_notification->reportsError(); }
    const QDateTime &shownAt() const { return m_shownAt; }
    // In the theme in use.
    QColor backgroundColor() const;
    QColor borderColor() const;

    QVariant toVariant() const { return QVariant::fromValue(*this); }
    bool operator==(const PopupNotificationValue &other) const {
        return m_notification == other.m_notification;
    }

private:
    std::shared_ptr<const PopupNotification> m_notification;
    QDateTime m_shownAt;
};

// Builds notifications from QML.
class PopupNotifications : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // An error pop-up; `message` undefined or null means none (the view then shows the default text),
    // an empty text stays an empty message.
    Q_INVOKABLE corvane::popups::PopupNotificationValue error(const QVariant &message = {}) const;
    Q_INVOKABLE corvane::popups::PopupNotificationValue defaultError() const;
    // What a view shows of a notification: {valid, title, hasMessage, message, icon, backgroundColor,
    // borderColor, reportsError}. Anything that is not a pop-up notification gives {valid: false}.
    Q_INVOKABLE QVariantMap describe(const QVariant &notification) const;
    // Puts the error report of `notification` on the clipboard, with the title and message as the view
    // shows them, and gives its text; empty (and nothing copied) for anything but an error pop-up.
    Q_INVOKABLE QString copyErrorReport(const QVariant &notification, const QString &shownTitle,
                                        const QString &shownMessage) const;
};

} // namespace corvane::popups

Q_DECLARE_METATYPE(corvane::popups::PopupNotificationValue)
