/*
 * Exercises AppScopes, which layers named scopes on a ServiceLocator: each scope has a callback
 * that registers services when it is pushed and an onReady callback that runs once everything in
 * it has been built. The Fixture wires a preAuth scope that registers nothing and an auth scope
 * whose asynchronous Watch is held back by a Gate. The tests check several things: onReady waits
 * for that gate, popping before readiness cancels onReady, popping drops only auth services, and a
 * second sign-in rebuilds everything. The first two tests use the real initDI(env) wiring,
 * including router moves and the error pop-up for a service that cannot be built.
 */
#include "await.h"
#include "core/di/app_environment.h"
#include "core/di/service_locator.h"
#include "corvane_client/di/init_di.h"
#include "fake_timer_source.h"
#include "features/navigation/app_router.h"
#include "gate.h"
#include "in_memory_stores.h"
#include "popup_notification_stack/popup_stack_controller.h"
#include "test_message_log.h"

#include <QTest>

using namespace corvane;
using corvane::testing::Gate;

namespace {

// Holds the generation counter at the moment it was built, so tests can tell which pushAuth
// produced the instance.
struct Watch {
    int generation = 0;
};
// Copies Watch's generation, which shows it was constructed from the Watch that the locator
// resolved first.
struct Streaming {
    int generation = 0;
};
// Carries no data; only object identity is compared, to tell a factory apart from a singleton.
struct UseCase {};

// A small stand-in for the two real scopes: the auth scope builds an asynchronous service, a service
// with dependencies and a factory, and records when it becomes ready.
struct Fixture {
    ServiceLocator locator;
    // Opening it lets the pending asynchronous Watch build finish; until then the auth scope
    // cannot become ready.
    Gate gate;
    // Incremented on each pushAuth, so the first sign-in builds generation 1 and the second builds
    // generation 2.
    int generation = 0;
    // Counts auth onReady runs; the tests expect 0 before the gate opens and exactly one per
    // completed sign-in.
    int readyCalls = 0;
    std::shared_ptr<AppScopes> scopes;

    Fixture() {
        // Each AppScope is {type, registration callback, onReady}; preAuth has an empty onReady,
        // and only the auth scope counts readiness.
        scopes = std::make_shared<AppScopes>(locator, std::vector<AppScope>{
                                                          {AppScopeType::preAuth, [] {}, {}},
                                                          {AppScopeType::auth, [this] { pushAuth(); },
                                                           [this] {
                                                               ++readyCalls;
                                                           }},
                                                      });
        scopes->initDI();
        // Puts the preAuth scope in place, so the auth scope pushed later sits above it and
        // popping returns to it.
        scopes->pushPreAuth();
    }

    void pushAuth() {
        ++generation;
        locator.registerSingletonAsync<Watch>(
            [this] { return testing::buildAfter(&gate, std::make_shared<Watch>(Watch{generation})); });
        locator.registerSingletonWithDependencies<Streaming>(
            [this] { return std::make_shared<Streaming>(Streaming{locator.get<Watch>()->generation}); },
            ServiceLocator::types<Watch>());
        // A factory builds a new UseCase on every get, which secondSignInBuildsFreshServices
        // relies on.
        locator.registerFactory<UseCase>([] { return std::make_shared<UseCase>(); });
    }
};

} // namespace

class TestAppScopes : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initDIRegistersScopesBelowThePreAuthScope() {
        ServiceLocator locator;
        testing::FakeTimerSource timers;
        PlatformServices platform = testing::platformWithStores();
        // The auth scope is pushed only after a completed sign-in, which stored the profile.
        std::static_pointer_cast<testing::InMemoryKeyValueStore>(platform.keyValueStore)
            ->values.insert(
                QStringLiteral("user"),
                QStringLiteral(R"({"hrmId":1,"firstName":"Ana","lastName":"P","email":"a@corp.test"})"));
        AppEnvironment env{
            locator,
            AppConfig::fromSources({QStringLiteral("defaults"), AppConfig::compiledDefaults()}, std::nullopt),
            platform, timers};
        // The free initDI leaves two locator scopes, the base one and preAuth on top, and
        // registers the AppScopes it returns.
        const auto scopes = initDI(env);
        QCOMPARE(locator.scopeCount(), 2);
        QCOMPARE(locator.currentScopeName(), QStringLiteral("preAuth"));
        QCOMPARE(locator.get<AppScopes>(), scopes);
        QCOMPARE(locator.get<AppConfig>()->identityRealm, QStringLiteral("brasko-group"));
        QCOMPARE(locator.get<AppRouter>()->pageStack(), QStringList{QStringLiteral("SplashRoute")});
        QCOMPARE(scopes->scopes().size(), std::size_t(2));
        QCOMPARE(scopes->scopes()[0].type, AppScopeType::preAuth);
        QCOMPARE(scopes->scopes()[1].type, AppScopeType::auth);

        // The auth scope's readiness moves the router to the home page.
        testing::await(scopes->whenScopeReady());
        scopes->pushAuth();
        // Polled, because the move to HomeRoute happens in the auth onReady once its asynchronous
        // services resolve.
        QTRY_COMPARE_WITH_TIMEOUT(locator.get<AppRouter>()->pageStack(),
                                  QStringList{QStringLiteral("HomeRoute")}, 2000);
        QCOMPARE(locator.scopeCount(), 3);
    }

    // Without stores the persistent store cannot be built: the splash would wait for ever, so the
    // failure is logged by name and the user gets the default error pop-up once the stack is shown.
    void failedServiceIsLoggedAndShownAsAnErrorPopup() {
        ServiceLocator locator;
        testing::FakeTimerSource timers;
        AppEnvironment env{
            locator,
            AppConfig::fromSources({QStringLiteral("defaults"), AppConfig::compiledDefaults()}, std::nullopt),
            PlatformServices{}, timers};
        testing::TestMessageLog log;
        const auto scopes = initDI(env);
        QVERIFY_THROWS_EXCEPTION(ServiceLocatorError, testing::await(scopes->whenScopeReady()));
        QTRY_VERIFY_WITH_TIMEOUT(
            log.messages()
                .join(QLatin1Char('\n'))
                .contains(QLatin1String("Scope preAuth cannot become ready: SharedPreferencesProvider")),
            2000);

        popups::PopupStackController stack;
        // Attaching the first popup host shows the error that was stored while no stack existed.
        locator.get<AppRouter>()->setPopupHost(&stack);
        QCOMPARE(stack.count(), 1);
        // Shown once, not again for a later stack.
        popups::PopupStackController other;
        locator.get<AppRouter>()->setPopupHost(&other);
        QCOMPARE(other.count(), 0);
    }

    // An onReady that fails would vanish with its detached wait; it is logged instead.
    void failingOnReadyIsLogged() {
        ServiceLocator locator;
        auto scopes = std::make_shared<AppScopes>(
            locator, std::vector<AppScope>{{AppScopeType::preAuth, [] {}, {}},
                                           {AppScopeType::auth, [] {},
                                            [] {
                                                throw std::runtime_error("no router");
                                            }}});
        scopes->initDI();
        testing::TestMessageLog log;
        // No pushPreAuth here, so auth sits directly above the base scope; the thrown error
        // surfaces only in the log.
        scopes->pushAuth();
        QTRY_VERIFY_WITH_TIMEOUT(
            log.messages().contains(QStringLiteral("Readying scope auth failed: no router")), 2000);
    }

    void unknownScopeIsRefusedAndPushesNothing() {
        ServiceLocator locator;
        AppScopes scopes(locator, {{AppScopeType::preAuth, [] {}, {}}});
        try {
            scopes.pushAuth();
            QFAIL("expected an error");
        } catch (const ScopeError &error) {
            QCOMPARE(error.text(), QStringLiteral("Scope not found"));
        }
        // The refused push leaves only the base scope, so no half-registered scope remains.
        QCOMPARE(locator.scopeCount(), 1);
    }

    void onReadyRunsOnlyOnceEverythingIsReady() {
        Fixture f;
        f.scopes->pushAuth();
        // Gives a premature onReady 30 ms to run, so a count of 0 means it really waited for the
        // gate.
        QTest::qWait(30);
        QCOMPARE(f.readyCalls, 0);
        f.gate.open();
        QTRY_COMPARE_WITH_TIMEOUT(f.readyCalls, 1, 2000);
        QCOMPARE(f.locator.get<Streaming>()->generation, 1);
    }

    void scopePoppedBeforeReadyNeverRunsOnReady() {
        Fixture f;
        f.scopes->pushAuth();
        testing::await(f.scopes->popScope());
        // The Watch build can now complete, but its scope is gone, so onReady must stay silent.
        f.gate.open();
        QTest::qWait(30);
        QCOMPARE(f.readyCalls, 0);
    }

    void popDropsAuthServicesAndKeepsPreAuthOnes() {
        Fixture f;
        const auto scopesBefore = f.locator.get<AppScopes>();
        f.scopes->pushAuth();
        f.gate.open();
        QTRY_COMPARE_WITH_TIMEOUT(f.readyCalls, 1, 2000);
        testing::await(f.scopes->popScope());
        QVERIFY(!f.locator.isRegistered<Watch>());
        QVERIFY(!f.locator.isRegistered<UseCase>());
        // Streaming was a singleton of the popped scope; asking for it now throws instead of
        // returning a stale object.
        QVERIFY_THROWS_EXCEPTION(ServiceLocatorError, f.locator.get<Streaming>());
        // AppScopes lives below the auth scope, so popping keeps the same instance.
        QCOMPARE(f.locator.get<AppScopes>(), scopesBefore);
        QCOMPARE(f.locator.currentScopeName(), QStringLiteral("preAuth"));
    }

    void secondSignInBuildsFreshServices() {
        Fixture f;
        f.scopes->pushAuth();
        f.gate.open();
        QTRY_COMPARE_WITH_TIMEOUT(f.readyCalls, 1, 2000);
        const auto firstWatch = f.locator.get<Watch>();
        testing::await(f.scopes->popScope());
        f.scopes->pushAuth();
        f.gate.open();
        QTRY_COMPARE_WITH_TIMEOUT(f.readyCalls, 2, 2000);
        QVERIFY(f.locator.get<Watch>() != firstWatch);
        QCOMPARE(f.locator.get<Streaming>()->generation, 2);
        // Two gets return two objects, so the factory registration survived the second push as a
        // factory.
        QVERIFY(f.locator.get<UseCase>() != f.locator.get<UseCase>());
    }
};

QTEST_GUILESS_MAIN(TestAppScopes)
#include "tst_app_scopes.moc"
