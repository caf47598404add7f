/*
 * Tests AppRouter's route table and page stack: the three routes in order, the splash page it
 * starts on, the zone moves of AuthNavigation that each leave a single page, the refusal of an
 * unknown route, and a QML RouterView that stops following the router once deleted. Router
 * operations are awaitable, and testing::await runs each to its end before the checks. Each test
 * makes its own router, which starts with the splash route alone.
 */
#include "await.h"
#include "features/navigation/app_router.h"
#include "test_message_log.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>

using namespace corvane;

class TestRouter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void routeTableInOrder() {
        const auto &routes = AppRouter::routes();
        QCOMPARE(routes.size(), 3);
        const QStringList names{routes[0].name, routes[1].name, routes[2].name};
        const QStringList paths{routes[0].path, routes[1].path, routes[2].path};
        QCOMPARE(names, (QStringList{QStringLiteral("SplashRoute"), QStringLiteral("SignInRoute"),
                                     QStringLiteral("HomeRoute")}));
        QCOMPARE(paths, (QStringList{QStringLiteral("/"), QStringLiteral("/sign-in-screen"),
                                     QStringLiteral("/home-screen")}));
        // The signed-in zone is the route at "/home-screen", showing that route's page.
        AppRouter router;
        // Moving to the signed-in zone shows which route that zone uses. The route is then found
        // by its path, and its name and page URL are matched.
        testing::await(AuthNavigation::goToAuthZone(router));
        const auto home = std::find_if(routes.cbegin(), routes.cend(), [](const AppRouter::Route &route) {
            return route.path == QLatin1String("/home-screen");
        });
        QVERIFY(home != routes.cend());
        QCOMPARE(router.currentRoute(), home->name);
        QCOMPARE(router.pageUrl(router.currentRoute()), home->page);
        // An unknown route name gives an empty URL rather than an error.
        QVERIFY(router.pageUrl(QStringLiteral("Nowhere")).isEmpty());
    }

    void startsAtSplash() {
        AppRouter router;
        QCOMPARE(router.pageStack(), QStringList{QStringLiteral("SplashRoute")});
    }

    void zoneMovesLeaveExactlyOnePage_data() {
        QTest::addColumn<QStringList>("moves");
        QTest::addColumn<QString>("expected");
        QTest::newRow("to auth") << QStringList{QStringLiteral("auth")} << QStringLiteral("HomeRoute");
        QTest::newRow("to non-auth") << QStringList{QStringLiteral("non")} << QStringLiteral("SignInRoute");
        QTest::newRow("non-auth twice")
            << QStringList{QStringLiteral("non"), QStringLiteral("non")} << QStringLiteral("SignInRoute");
        QTest::newRow("sign in, log out")
            << QStringList{QStringLiteral("non"), QStringLiteral("auth"), QStringLiteral("non")}
            << QStringLiteral("SignInRoute");
    }
    void zoneMovesLeaveExactlyOnePage() {
        QFETCH(QStringList, moves);
        QFETCH(QString, expected);
        AppRouter router;
        QSignalSpy changed(&router, &AppRouter::pageStackChanged);
        for (const QString &move : moves) {
            testing::await(move == QLatin1String("auth") ? AuthNavigation::goToAuthZone(router)
                                                         : AuthNavigation::goToNonAuthZone(router));
        }
        QCOMPARE(router.pageStack(), QStringList{expected});
        // One pageStackChanged per move, even when a move goes to the zone the router is already
        // in.
        QCOMPARE(changed.count(), moves.size());
        // back() fails when the stack holds a single page, and the stack stays as it was.
        QVERIFY(!router.back()); // nothing to return to
        QCOMPARE(router.pageStack(), QStringList{expected});
    }

    void unknownRouteIsRefused() {
        AppRouter router;
        // NavigationError is thrown when the awaited replaceAll runs, and the stack keeps the
        // splash page.
        QVERIFY_THROWS_EXCEPTION(NavigationError,
                                 testing::await(router.replaceAll(QStringLiteral("Elsewhere"))));
        QCOMPARE(router.pageStack(), QStringList{QStringLiteral("SplashRoute")});
    }

    // The router lives on after the view that shows it; stack changes then must not reach the old view.
    void viewStopsFollowingTheRouterOnceGone() {
        AppRouter router;
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Corvane/Client/RouterView.qml")));
        std::unique_ptr<QObject> view(component.createWithInitialProperties(
            {{QStringLiteral("router"), QVariant::fromValue(&router)}}));
        QVERIFY2(view, qPrintable(component.errorString()));
        testing::await(AuthNavigation::goToNonAuthZone(router));
        QCOMPARE(view->property("shownRoutes").toStringList(), QStringList{QStringLiteral("SignInRoute")});

        // Deleting the view and then processing events lets its teardown finish before the log
        // starts listening.
        view.reset();
        QCoreApplication::processEvents();
        testing::TestMessageLog log;
        testing::await(AuthNavigation::goToAuthZone(router));
        QCoreApplication::processEvents();
        QStringList complaints = log.messages();
        // The router's own log line about replacing the stack is expected; anything else logged
        // counts as a complaint.
        complaints.removeIf(
            [](const QString &line) { return line.startsWith(QLatin1String("Page stack replaced")); });
        QVERIFY2(complaints.isEmpty(), qPrintable(complaints.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TestRouter)
#include "tst_router.moc"
