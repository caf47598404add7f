/*
 * Tests for ServiceLocator, which keeps services in a stack of scopes and looks them up from the
 * topmost scope down. Services are registered as plain singletons, factories, async singletons
 * built by a task, or singletons built once their listed async dependencies are ready. The test
 * helper Gate holds an async builder back until it is opened, so a test can observe the not-ready
 * state and then release it. Further tests cover a failing builder, waits through whenAllReady and
 * getWhenReady ending with StreamClosedError when the locator is destroyed, the debug log of a
 * wait, and popScope disposing services.
 */
#include "await.h"
#include "core/di/service_locator.h"
#include "core/logging/log_categories.h"
#include "gate.h"
#include "test_message_log.h"

#include <QLoggingCategory>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

using namespace corvane;
using corvane::testing::Gate;

namespace {

// Plain service types; KeyManager and Client hold the service they depend on, so a test can check
// that the chain was wired.
struct Config {
    int value = 0;
};
struct Store {
    int id = 0;
};
struct KeyManager {
    std::shared_ptr<Store> store;
};
struct Client {
    std::shared_ptr<KeyManager> keys;
};
// The count lives in a static that persists across tests, so each test using it must reset it
// first.
struct Counter {
    static inline int made = 0;
    Counter() { ++made; }
};
// Registered after Client in buildsGoBreadthFirst, even though Client's builder looks it up.
struct Later {
    int id = 0;
};

// Writes how a wait ended to `outcome`: "ready" or "closed".
template <typename T>
QCoro::Task<> recordEnd(QCoro::Task<T> wait, QString *outcome) {
    // Only StreamClosedError sets "closed"; while the wait is pending, or on any other failure,
    // outcome is left as it was.
    try {
        co_await std::move(wait);
        *outcome = QStringLiteral("ready");
    } catch (const StreamClosedError &) {
        *outcome = QStringLiteral("closed");
    }
}

} // namespace

class TestServiceLocator : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Registration goes into the topmost scope. The base scope counts as one, so after pushing and
    // popping "upper" scopeCount is 1 and the base Config with value 1 is visible again.
    void topmostScopeWinsAndPopRevealsLowerOne() {
        ServiceLocator locator;
        locator.registerSingleton(std::make_shared<Config>(Config{1}));
        locator.pushScope(QStringLiteral("upper"));
        locator.registerSingleton(std::make_shared<Config>(Config{2}));
        QCOMPARE(locator.get<Config>()->value, 2);
        testing::await(locator.popScope());
        QCOMPARE(locator.get<Config>()->value, 1);
        QCOMPARE(locator.scopeCount(), 1);
    }

    // The error text must name the missing type and say "not registered".
    void lookupOfUnknownTypeNamesIt() {
        ServiceLocator locator;
        try {
            locator.get<Config>();
            QFAIL("expected an error");
        } catch (const ServiceLocatorError &error) {
            QVERIFY2(error.text().contains(QLatin1String("Config")), qPrintable(error.text()));
            QVERIFY(error.text().contains(QLatin1String("not registered")));
        }
    }

    // A second registration of the same type in one scope throws, whereas the first test shows the
    // same type allowed in a higher scope.
    void duplicateInOneScopeIsRefused() {
        ServiceLocator locator;
        locator.registerSingleton(std::make_shared<Config>());
        QVERIFY_THROWS_EXCEPTION(ServiceLocatorError, locator.registerSingleton(std::make_shared<Config>()));
    }

    // The factory is not called at registration (made stays 0) but once per get, so two lookups
    // give two distinct objects.
    void factoryBuildsAtEveryLookup() {
        ServiceLocator locator;
        Counter::made = 0;
        locator.registerFactory<Counter>([] { return std::make_shared<Counter>(); });
        QCOMPARE(Counter::made, 0);
        const auto a = locator.get<Counter>();
        const auto b = locator.get<Counter>();
        QVERIFY(a != b);
        QCOMPARE(Counter::made, 2);
    }

    // Until the builder's task finishes, isReady and allReady are false and get throws "not
    // ready". QTRY_VERIFY keeps turning the event loop until allReady holds or the timeout passes.
    void asyncSingletonIsAnErrorUntilReady() {
        ServiceLocator locator;
        Gate gate;
        auto store = std::make_shared<Store>(Store{7});
        // The builder hands back the very store pointer created here, so the final check can
        // compare pointers.
        locator.registerSingletonAsync<Store>([&gate, store] { return testing::buildAfter(&gate, store); });
        QVERIFY(!locator.isReady<Store>());
        QVERIFY(!locator.allReady());
        try {
            locator.get<Store>();
            QFAIL("expected an error");
        } catch (const ServiceLocatorError &error) {
            QVERIFY2(error.text().contains(QLatin1String("not ready")), qPrintable(error.text()));
        }
        gate.open();
        QTRY_VERIFY_WITH_TIMEOUT(locator.allReady(), 2000);
        QCOMPARE(locator.get<Store>(), store);
    }

    // Both refusals below leave KeyManager unregistered, as checked at the end.
    void dependencyListIsCheckedAtRegistration() {
        ServiceLocator locator;
        // Not registered at all.
        QVERIFY_THROWS_EXCEPTION(ServiceLocatorError, locator.registerSingletonWithDependencies<KeyManager>(
                                                          [] { return std::make_shared<KeyManager>(); },
                                                          ServiceLocator::types<Store>()));
        // Registered, but a plain singleton cannot be waited for.
        locator.registerSingleton(std::make_shared<Store>());
        // Store is now registered, but as a plain singleton, and the dependency list is still
        // refused.
        QVERIFY_THROWS_EXCEPTION(ServiceLocatorError, locator.registerSingletonWithDependencies<KeyManager>(
                                                          [] { return std::make_shared<KeyManager>(); },
                                                          ServiceLocator::types<Store>()));
        QVERIFY(!locator.isRegistered<KeyManager>());
    }

    // The chain is Store (async), then KeyManager needing Store, then Client needing KeyManager.
    void dependentsAreBuiltOnceTheirDependenciesAreReady() {
        ServiceLocator locator;
        Gate gate;
        int keyBuilds = 0;
        locator.registerSingletonAsync<Store>(
            [&gate] { return testing::buildAfter(&gate, std::make_shared<Store>(Store{3})); });
        locator.registerSingletonWithDependencies<KeyManager>(
            [&] {
                ++keyBuilds;
                return std::make_shared<KeyManager>(KeyManager{locator.get<Store>()});
            },
            ServiceLocator::types<Store>());
        locator.registerSingletonWithDependencies<Client>(
            [&] { return std::make_shared<Client>(Client{locator.get<KeyManager>()}); },
            ServiceLocator::types<KeyManager>());
        // Turns the event loop for 20 ms with the gate closed; KeyManager's builder must not have
        // run because Store is not ready.
        QTest::qWait(20);
        QCOMPARE(keyBuilds, 0);
        gate.open();
        QTRY_VERIFY_WITH_TIMEOUT(locator.allReady(), 2000);
        // KeyManager's builder ran exactly once, even though Client also depends on it and reads
        // it through get.
        QCOMPARE(keyBuilds, 1);
        QCOMPARE(locator.get<Client>()->keys->store->id, 3);
        // Two lookups give the same pointer, so a singleton with dependencies is built once and
        // kept.
        QCOMPARE(locator.get<Client>(), locator.get<Client>());
    }

    // A builder may rely on a service registered after it, as long as that one is built in an earlier wave.
    void buildsGoBreadthFirst() {
        ServiceLocator locator;
        Gate gate;
        QStringList order;
        locator.registerSingletonAsync<Store>(
            [&gate] { return testing::buildAfter(&gate, std::make_shared<Store>()); });
        locator.registerSingletonWithDependencies<KeyManager>(
            [&] {
                order << QStringLiteral("keys");
                return std::make_shared<KeyManager>();
            },
            ServiceLocator::types<Store>());
        locator.registerSingletonWithDependencies<Client>(
            [&] {
                order << QStringLiteral("client");
                // This lookup succeeds only because Later, like KeyManager, depends on Store alone
                // and so is built before Client's wave starts.
                locator.get<Later>(); // registered after Client, ready one wave earlier
                return std::make_shared<Client>();
            },
            ServiceLocator::types<KeyManager>());
        locator.registerSingletonWithDependencies<Later>(
            [&] {
                order << QStringLiteral("later");
                return std::make_shared<Later>();
            },
            ServiceLocator::types<Store>());
        gate.open();
        QTRY_VERIFY_WITH_TIMEOUT(locator.allReady(), 2000);
        // The first wave holds keys and later, both depending only on Store, in their registration
        // order; client comes in the second wave.
        QCOMPARE(order,
                 (QStringList{QStringLiteral("keys"), QStringLiteral("later"), QStringLiteral("client")}));
    }

    // The service never becomes ready, and whoever waits learns why instead of waiting for ever.
    void failedBuilderEndsTheWaitWithItsFailure() {
        ServiceLocator locator;
        Gate gate;
        // The builder fails with "disk is full" once the gate opens; the error from the wait must
        // name Store and carry that message.
        locator.registerSingletonAsync<Store>(
            [&gate] { return testing::failAfter<Store>(&gate, "disk is full"); });
        locator.registerSingletonWithDependencies<KeyManager>([] { return std::make_shared<KeyManager>(); },
                                                              ServiceLocator::types<Store>());
        // The wait starts before the gate opens, so it is already pending when the failure
        // arrives.
        auto wait = locator.whenAllReady();
        gate.open();
        try {
            testing::await(std::move(wait));
            QFAIL("expected the wait to fail");
        } catch (const ServiceLocatorError &error) {
            QVERIFY2(error.text().contains(QLatin1String("Store")), qPrintable(error.text()));
            QVERIFY2(error.text().contains(QLatin1String("disk is full")), qPrintable(error.text()));
        }
        // A failed service never counts as ready.
        QVERIFY(!locator.allReady());
        // A wait that starts after the failure ends at once too.
        QVERIFY_THROWS_EXCEPTION(ServiceLocatorError, testing::await(locator.whenAllReady(), 200));
        try {
            locator.get<Store>();
            QFAIL("expected an error");
        } catch (const ServiceLocatorError &error) {
            QVERIFY2(error.text().contains(QLatin1String("disk is full")), qPrintable(error.text()));
        }
        // KeyManager depended on the failed Store, so it was never built and its lookup throws as
        // well.
        QVERIFY_THROWS_EXCEPTION(ServiceLocatorError, locator.get<KeyManager>());
    }

    // Destroying the locator while an async build is pending ends the earlier wait with
    // StreamClosedError.
    void waitEndsWhenTheLocatorGoesAway() {
        auto locator = std::make_unique<ServiceLocator>();
        Gate gate;
        locator->registerSingletonAsync<Store>(
            [&gate] { return testing::buildAfter(&gate, std::make_shared<Store>()); });
        auto wait = locator->whenAllReady();
        locator.reset();
        QVERIFY_THROWS_EXCEPTION(StreamClosedError, testing::await(std::move(wait), 1000));
        gate.open(); // the orphaned builder finishes without a locator to publish to
        // Turns the event loop so the released builder can finish while gate, which it refers to,
        // is still alive.
        QTest::qWait(20);
    }

    // Runs the test once waiting on every service through whenAllReady, and once on Store alone
    // through getWhenReady.
    void waitEndsInsideTheDestructor_data() {
        QTest::addColumn<bool>("oneService");
        QTest::newRow("every service") << false;
        QTest::newRow("one service") << true;
    }

    // At exit no event loop turns after the locator is gone: a wait resumed from the loop would stay
    // suspended for ever.
    void waitEndsInsideTheDestructor() {
        QFETCH(bool, oneService);
        auto locator = std::make_unique<ServiceLocator>();
        Gate gate;
        locator->registerSingletonAsync<Store>(
            [&gate] { return testing::buildAfter(&gate, std::make_shared<Store>()); });
        QString outcome;
        // recordEnd runs without being awaited; it stays suspended at its co_await until the wait
        // ends.
        if (oneService)
            recordEnd(locator->getWhenReady<Store>(), &outcome);
        else
            recordEnd(locator->whenAllReady(), &outcome);
        // outcome is checked with no event loop turn after reset, so the destructor itself must
        // have ended the wait.
        locator.reset();
        QCOMPARE(outcome, QStringLiteral("closed"));
        gate.open(); // the orphaned builder finishes without a locator to publish to
        // Lets the orphaned builder's remaining work run before gate goes out of scope.
        QCoreApplication::processEvents();
    }

    // Store sits in the base scope and Later in "upper". whenAllReady covers both scopes, so
    // opening only the first gate must not end the wait.
    void allReadyWaitCompletesWhenEverythingIsReady() {
        ServiceLocator locator;
        Gate first;
        Gate second;
        locator.registerSingletonAsync<Store>(
            [&first] { return testing::buildAfter(&first, std::make_shared<Store>()); });
        locator.pushScope(QStringLiteral("upper"));
        locator.registerSingletonAsync<Later>(
            [&second] { return testing::buildAfter(&second, std::make_shared<Later>()); });
        bool waited = false;
        // QCoro::connect runs the lambda when the task finishes, without blocking the test.
        QCoro::connect(locator.whenAllReady(), this, [&] { waited = true; });
        first.open();
        QTest::qWait(20);
        QVERIFY(!waited);
        second.open();
        QTRY_VERIFY_WITH_TIMEOUT(waited, 2000);
    }

    // A slow start-up names what it waits for: the pending services while it waits, then each one
    // with the time it took.
    void debugLogNamesWhatTheWaitWaitsFor() {
        // A filter, not filter rules: the test runner's QT_LOGGING_RULES would win over those.
        static QLoggingCategory::CategoryFilter previous = nullptr;
        // previous is static because the filter is a lambda without captures, which is required to
        // convert it to CategoryFilter. The new filter first calls the old one, then enables debug
        // output for the "corvane.di" category alone.
        previous = QLoggingCategory::installFilter([](QLoggingCategory *category) {
            if (previous)
                previous(category);
            if (qstrcmp(category->categoryName(), "corvane.di") == 0)
                category->setEnabled(QtDebugMsg, true);
        });
        // Puts the previous filter back when the test leaves, including when a failed check
        // returns early.
        const auto restore = qScopeGuard([] { QLoggingCategory::installFilter(previous); });
        // Collects the messages logged while it lives; log.messages() is read below.
        testing::TestMessageLog log;
        ServiceLocator locator;
        Gate gate;
        locator.registerSingletonAsync<Store>(
            [&gate] { return testing::buildAfter(&gate, std::make_shared<Store>()); });
        locator.registerSingletonWithDependencies<KeyManager>([] { return std::make_shared<KeyManager>(); },
                                                              ServiceLocator::types<Store>());
        bool waited = false;
        QCoro::connect(locator.whenAllReady(), this, [&] { waited = true; });
        // The test's types live in an anonymous namespace, which their names carry.
        const QStringList waiting = log.messages().filter(QStringLiteral("Waiting for "));
        // Exactly one "Waiting for" line is logged by the time whenAllReady returns. It lists the
        // pending services comma separated, Store before KeyManager.
        QCOMPARE(waiting.size(), 1);
        QVERIFY2(QRegularExpression(QStringLiteral("^Waiting for .*Store, .*KeyManager$"))
                     .match(waiting.first())
                     .hasMatch(),
                 qPrintable(waiting.first()));
        gate.open();
        QTRY_VERIFY_WITH_TIMEOUT(waited, 2000);
        const QStringList ready = log.messages().filter(QStringLiteral(" ready after "));
        // After the gate opens, one " ready after " line is logged per service, Store first and
        // then KeyManager, each with a whole number of milliseconds.
        QCOMPARE(ready.size(), 2);
        QVERIFY2(ready.at(0).contains(QRegularExpression(QStringLiteral("Store ready after \\d+ ms$"))),
                 qPrintable(ready.at(0)));
        QVERIFY2(ready.at(1).contains(QRegularExpression(QStringLiteral("KeyManager ready after \\d+ ms$"))),
                 qPrintable(ready.at(1)));
    }

    // Both services live in the pushed "auth" scope with a dispose callback. popScope calls those
    // callbacks in reverse registration order, config before store, then drops the services.
    void popDisposesLastRegisteredFirstThenDrops() {
        ServiceLocator locator;
        QStringList disposed;
        locator.pushScope(QStringLiteral("auth"));
        locator.registerSingleton<Store>(std::make_shared<Store>(),
                                         [&](Store &) { disposed << QStringLiteral("store"); });
        locator.registerSingleton<Config>(std::make_shared<Config>(),
                                          [&](Config &) { disposed << QStringLiteral("config"); });
        testing::await(locator.popScope());
        QCOMPARE(disposed, (QStringList{QStringLiteral("config"), QStringLiteral("store")}));
        QVERIFY(!locator.isRegistered<Store>());
        // Only the base scope is left after "auth" is popped, and popping it throws.
        QVERIFY_THROWS_EXCEPTION(ServiceLocatorError, testing::await(locator.popScope()));
    }

    // Store's builder is still held by the gate when its scope is popped. When it finishes, its
    // result goes to the dispose callback instead of being registered, and the abandoned build
    // does not keep allReady false.
    void lateAsyncResultOfAPoppedScopeIsDisposedNotPublished() {
        ServiceLocator locator;
        Gate gate;
        int disposed = 0;
        locator.pushScope(QStringLiteral("auth"));
        locator.registerSingletonAsync<Store>(
            [&gate] { return testing::buildAfter(&gate, std::make_shared<Store>()); },
            [&](Store &) { ++disposed; });
        testing::await(locator.popScope());
        gate.open();
        // Keeps turning the event loop until the dispose callback has run once.
        QTRY_COMPARE_WITH_TIMEOUT(disposed, 1, 2000);
        QVERIFY(!locator.isRegistered<Store>());
        QVERIFY(locator.allReady());
    }
};

QTEST_GUILESS_MAIN(TestServiceLocator)
#include "tst_service_locator.moc"
