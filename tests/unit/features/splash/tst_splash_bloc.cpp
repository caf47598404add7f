/*
 * Tests SplashBloc, which checks for a stored session once the pre-auth services are ready. A true
 * answer pushes the auth scope and leaves the page stack alone; false or any exception replaces
 * the stack with the sign-in page. RecordingLookup hands the bloc a function that looks up the use
 * case, counting the calls and noting whether all services were ready at each, so a test can show
 * that the lookup waits for the scope. ScreenFixture supplies the scopes, router, locator and
 * pop-up record, and can hold or fail the pre-auth scope.
 */
#include "core/exceptions/app_exception.h"
#include "features/splash/splash_bloc.h"
#include "gate.h"
#include "screen_fixture.h"

#include <QPointer>
#include <QTest>
#include <stdexcept>

using namespace corvane;
using corvane::testing::FakeUseCase;
using corvane::testing::Gate;
using corvane::testing::ScreenFixture;

namespace {

// Single-page stacks that the tests compare the router's page stack with.
const QStringList splashOnly{QStringLiteral("SplashRoute")};
const QStringList signInOnly{QStringLiteral("SignInRoute")};

// Counts lookups and remembers whether the pre-auth services were all ready at each one.
struct RecordingLookup {
    // Shared, so every lookup returns the same fake and the test can read its counters afterwards.
    std::shared_ptr<FakeUseCase<bool>> useCase = std::make_shared<FakeUseCase<bool>>();
    int calls = 0;
    bool readyAtEveryCall = true;

    // Captures this and the locator by reference, so both must outlive the bloc's last lookup.
    IsAuthorizedLookup function(ServiceLocator &locator) {
        return [this, &locator] {
            ++calls;
            // Once any call finds a service not ready, this stays false.
            readyAtEveryCall = readyAtEveryCall && locator.allReady();
            return std::static_pointer_cast<FutureUseCase<bool>>(useCase);
        };
    }
};

SplashBloc *makeSplash(ScreenFixture &f, RecordingLookup &lookup) {
    return new SplashBloc(f.scopes, f.router, lookup.function(f.locator));
}

std::function<void()> raiser(const QString &failure) {
    if (failure == QLatin1String("app"))
        return [] {
            throw UnauthorizedException(QStringLiteral("expired"));
        };
    if (failure == QLatin1String("plain"))
        return [] {
            throw std::runtime_error("store broke");
        };
    // Any other label, including the null one of the "answers false" row, gets an empty function;
    // the fake then gives its answer instead of throwing.
    return {};
}

bool handled(SplashBloc *bloc) {
    return QTest::qWaitFor([bloc] { return bloc->runningHandlers() == 0; }, 2000);
}

} // namespace

class TestSplashBloc : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void validSessionPushesAuthScopeWithoutNavigating() {
        ScreenFixture f;
        RecordingLookup lookup;
        lookup.useCase->answer = true;
        auto *bloc = makeSplash(f, lookup);
        QVERIFY(handled(bloc));

        QCOMPARE(lookup.useCase->started, 1);
        // authPushes counts the fixture's pushes of the auth scope.
        QCOMPARE(f.authPushes, 1);
        QVERIFY(f.authScopeOnTop());
        // The auth scope's readiness moves on to the home page, not the splash.
        QCOMPARE(f.router->pageStack(), splashOnly);
        QCOMPARE(f.popups.count(), 0);
        QVERIFY(testing::closeAndWaitGone(bloc));
    }

    void noUsableSessionShowsSignInAlone_data() {
        QTest::addColumn<QString>("failure");
        QTest::newRow("answers false") << QString();
        QTest::newRow("app exception") << QStringLiteral("app");
        QTest::newRow("plain exception") << QStringLiteral("plain");
    }
    void noUsableSessionShowsSignInAlone() {
        QFETCH(QString, failure);
        ScreenFixture f;
        RecordingLookup lookup;
        lookup.useCase->raise = raiser(failure);
        auto *bloc = makeSplash(f, lookup);
        QVERIFY(handled(bloc));

        QCOMPARE(lookup.useCase->finished, 1);
        QCOMPARE(f.router->pageStack(), signInOnly);
        QCOMPARE(f.authPushes, 0);
        // Still the pre-auth scope, since no auth scope was pushed.
        QCOMPARE(f.locator.currentScopeName(), QStringLiteral("preAuth"));
        // An unusable stored session is no error for the user: the sign-in page says enough.
        QCOMPARE(f.popups.count(), 0);
        QVERIFY(testing::closeAndWaitGone(bloc));
    }

    // The pre-auth services are built in the background at start; the use case needs them.
    void useCaseIsLookedUpOnlyOncePreAuthScopeIsReady() {
        // Gated: the pre-auth scope is held until preAuthGate opens.
        ScreenFixture f(ScreenFixture::PreAuth::Gated);
        RecordingLookup lookup;
        auto *bloc = makeSplash(f, lookup);
        testing::settle();
        // No lookup has happened yet, and the bloc's one handler is still waiting for the scope.
        QCOMPARE(lookup.calls, 0);
        QCOMPARE(bloc->runningHandlers(), 1);
        QCOMPARE(f.router->pageStack(), splashOnly);

        f.preAuthGate.open();
        QVERIFY(handled(bloc));
        QCOMPARE(lookup.calls, 1);
        QVERIFY(lookup.readyAtEveryCall);
        QCOMPARE(f.router->pageStack(), signInOnly);
        QVERIFY(testing::closeAndWaitGone(bloc));
    }

    void failedPreAuthServiceLeavesTheSplash() {
        // Fails: the pre-auth scope fails to build once its gate opens. The lookup never runs, no
        // scope is pushed and the splash stays.
        ScreenFixture f(ScreenFixture::PreAuth::Fails);
        RecordingLookup lookup;
        lookup.useCase->answer = true;
        auto *bloc = makeSplash(f, lookup);
        f.preAuthGate.open();
        QVERIFY(handled(bloc));

        QCOMPARE(lookup.calls, 0);
        QCOMPARE(f.router->pageStack(), splashOnly);
        QCOMPARE(f.authPushes, 0);
        QVERIFY(testing::closeAndWaitGone(bloc));
    }

    // The page went while the stored session was being checked: nothing may move any more, and the
    // bloc goes once the check is over.
    void closedWhileCheckingDoesNothingAndGoesAfterwards_data() {
        QTest::addColumn<bool>("authorized");
        QTest::newRow("valid session") << true;
        QTest::newRow("no session") << false;
    }
    void closedWhileCheckingDoesNothingAndGoesAfterwards() {
        QFETCH(bool, authorized);
        ScreenFixture f;
        RecordingLookup lookup;
        Gate answer;
        lookup.useCase->gate = &answer;
        lookup.useCase->answer = authorized;
        QPointer<SplashBloc> bloc = makeSplash(f, lookup);
        // Waits until the check has begun, so that close() lands in the middle of it.
        QVERIFY(QTest::qWaitFor([&lookup] { return lookup.useCase->started == 1; }, 2000));

        bloc->close();
        testing::settle();
        // Closing while the answer is held does not delete the bloc yet.
        QVERIFY(!bloc.isNull());

        answer.open();
        QVERIFY(QTest::qWaitFor([&bloc] { return bloc.isNull(); }, 2000));
        // After close, not even a valid session pushes a scope or moves the page stack.
        QCOMPARE(f.authPushes, 0);
        QCOMPARE(f.router->pageStack(), splashOnly);
    }
};

QTEST_GUILESS_MAIN(TestSplashBloc)
#include "tst_splash_bloc.moc"
