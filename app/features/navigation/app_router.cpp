/*
 * Keeps the page stack as route names, each looked up in a fixed table of three routes to their
 * QML pages. The stack starts with the first route. replaceAll swaps in one known route, and back
 * pops while more than one remain. The zone moves are replaceAll calls to the home or sign-in
 * route.
 */
#include "app_router.h"

#include "core/logging/log_categories.h"

namespace corvane {

AppRouter::AppRouter(QObject *parent) : QObject(parent), m_stack{routes().constFirst().name} {}

const QList<AppRouter::Route> &AppRouter::routes() {
    // Built on the first call and kept; its first entry is the starting page.
    static const QList<Route> table = {
        {splashRoute, QStringLiteral("/"),
         QUrl(QStringLiteral("qrc:/qt/qml/Corvane/Features/Splash/SplashScreen.qml"))},
        {signInRoute, QStringLiteral("/sign-in-screen"),
         QUrl(QStringLiteral("qrc:/qt/qml/Corvane/Features/Auth/SignInScreen.qml"))},
        {homeRoute, QStringLiteral("/home-screen"),
         QUrl(QStringLiteral("qrc:/qt/qml/Corvane/Features/Home/HomeScreen.qml"))},
    };
    return table;
}

QUrl AppRouter::pageUrl(const QString &routeName) const {
    for (const Route &route : routes()) {
        if (route.name == routeName)
            return route.page;
    }
    // An unknown name gives an empty URL, which replaceAll treats as an unknown route.
    return {};
}

QCoro::Task<> AppRouter::replaceAll(QString routeName) {
    // Checked before the stack is touched, so an unknown name leaves it as it was and fails the
    // task with NavigationError.
    if (pageUrl(routeName).isEmpty())
        throw NavigationError(QStringLiteral("Unknown route \"%1\"").arg(routeName));
    qCInfo(lcNavigation, "Page stack replaced by %s", qUtf8Printable(routeName));
    m_stack = QStringList{routeName};
    Q_EMIT pageStackChanged();
    co_return;
}

bool AppRouter::back() {
    // The bottom page always stays: with one page, back returns false.
    if (m_stack.size() <= 1)
        return false;
    m_stack.removeLast();
    Q_EMIT pageStackChanged();
    return true;
}

QCoro::Task<> AppRouter::goToNonAuthZone() {
    return AuthNavigation::goToNonAuthZone(*this);
}

namespace AuthNavigation {

QCoro::Task<> goToAuthZone(AppRouter &router) {
    return router.replaceAll(AppRouter::homeRoute);
}

QCoro::Task<> goToNonAuthZone(AppRouter &router) {
    return router.replaceAll(AppRouter::signInRoute);
}

} // namespace AuthNavigation

} // namespace corvane
