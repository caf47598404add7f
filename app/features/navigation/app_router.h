#pragma once

#include "core/exceptions/corvane_error.h"
#include "core_ui/popup_host_source.h"
#include "domain/navigation/auth_zone_router.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace corvane {

class NavigationError : public CorvaneError {
public:
    using CorvaneError::CorvaneError;
};

// The application's root router: a stack of named pages. Zone moves replace the whole stack, so there is
// never a page to go back to across zones.
class AppRouter : public QObject, public AuthZoneRouter, public popups::PopupHostSource {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The router is created by the application")
    Q_PROPERTY(QStringList pageStack READ pageStack NOTIFY pageStackChanged FINAL)
    Q_PROPERTY(QString currentRoute READ currentRoute NOTIFY pageStackChanged FINAL)
    // Where pop-ups shown through the router go: the notification stack placed above its pages
    // registers itself here.
    Q_PROPERTY(QObject *popupHost READ popupHost WRITE setPopupHost NOTIFY popupHostChanged FINAL)

public:
    struct Route {
        QString name;
        QString path;
        QUrl page;
    };

    static inline const QString splashRoute = QStringLiteral("SplashRoute");
    static inline const QString signInRoute = QStringLiteral("SignInRoute");
    static inline const QString homeRoute = QStringLiteral("HomeRoute");

    explicit AppRouter(QObject *parent = nullptr);

    // In table order; the first is where the router starts.
    static const QList<Route> &routes();

    QStringList pageStack() const { return m_stack; }
    QString currentRoute() const { return m_stack.isEmpty() ? QString() : m_stack.constLast(); }

    Q_INVOKABLE QUrl pageUrl(const QString &routeName) const;

    // Replaces the whole stack with one route; completes once the change is applied.
    QCoro::Task<> replaceAll(QString routeName);
    // Pops the top page when there is one below it; false when there is nothing to return to.
    Q_INVOKABLE bool back();

    QObject *popupHost() const override { return m_popupHost; }
    QCoro::Task<> goToNonAuthZone() override;
    void setPopupHost(QObject *host) {
        if (m_popupHost == host)
            return;
        m_popupHost = host;
        Q_EMIT popupHostChanged();
    }

Q_SIGNALS:
    void pageStackChanged();
    void popupHostChanged();

private:
    QStringList m_stack;
    QPointer<QObject> m_popupHost;
};

namespace AuthNavigation {
QCoro::Task<> goToAuthZone(AppRouter &router);
QCoro::Task<> goToNonAuthZone(AppRouter &router);
} // namespace AuthNavigation

} // namespace corvane
