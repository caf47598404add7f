#include "await.h"
#include "domain/auth/auth_repository.h"
#include "domain/auth/log_out_use_case.h"
#include "domain/user/get_current_user_use_case.h"
#include "domain/user/observe_user_use_case.h"
#include "features/home/home_bloc.h"
#include "screen_fixture.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

using namespace corvane;
using namespace std::chrono_literals;
using corvane::testing::ScreenFixture;

namespace {

User employee(const QString &first, const QString &last, std::optional<QString> jobTitle = std::nullopt) {
    return User({.hrmId = 7,
                 .firstName = first,
                 .lastName = last,
                 .email = first.toLower() + QStringLiteral("@brasko-group.example"),
                 .jobTitle = std::move(jobTitle),
                 .linkProfilePicture = QStringLiteral("http://127.0.0.1:1/full.png")});
}

// The stored user and a stream of users that the test feeds; the stream gives nothing until fed.
struct FakeUserRepository final : UserRepository {
    User stored;
    LatestValueController<User> users;

    User user() const override { return stored; }
    Stream<User> userStream() const override { return users.stream(); }
};

struct FakeAuthRepository final : AuthRepository {
    int logOuts = 0;
    QCoro::Task<> signIn() override { co_return; }
    QCoro::Task<bool> isAuthorized() override { co_return true; }
    QCoro::Task<> logOut() override {
        ++logOuts;
        co_return;
    }
    QCoro::Task<> forgetSession() override { co_return; }
};

// A home bloc over the real user use cases and the real logout, on virtual time.
struct HomeSetup {
    ScreenFixture f;
    std::shared_ptr<FakeUserRepository> users = std::make_shared<FakeUserRepository>();
    std::shared_ptr<FakeAuthRepository> auth = std::make_shared<FakeAuthRepository>();

    HomeSetup() { users->stored = employee(QStringLiteral("Ann"), QStringLiteral("Lee")); }

    HomeBloc *make() {
        return new HomeBloc(std::make_shared<GetCurrentUserUseCase>(users),
                            std::make_shared<ObserveUserUseCase>(users),
                            std::make_shared<LogOutUseCase>(auth, f.router, f.scopes, f.timers), f.router);
    }
};

} // namespace

class TestHomeBloc : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The page has its user from its first frame, before the stream says anything.
    void startsWithTheStoredUserExtendedOnGeneral() {
        HomeSetup s;
        auto *bloc = s.make();
        QSignalSpy updates(bloc, &HomeBloc::stateUpdated);
        QCOMPARE(bloc->state().user, s.users->stored);
        QCOMPARE(bloc->userName(), QStringLiteral("Ann Lee"));
        QVERIFY(bloc->isMenuExpanded());
        QCOMPARE(bloc->tabIndex(), 0);
        QVERIFY(s.users->users.hasListener());
        // Nothing is published until the stream says something.
        testing::settle();
        QCOMPARE(updates.count(), 0);
        QVERIFY(testing::closeAndWaitGone(bloc));
    }

    // The stream gives its latest user to each new listener: that first one counts too, also when it is
    // the stored user again.
    void theStreamsFirstUserIsAState() {
        HomeSetup s;
        auto *bloc = s.make();
        QSignalSpy updates(bloc, &HomeBloc::stateUpdated);
        s.users->users.add(s.users->stored);
        QCOMPARE(updates.count(), 1);
        QCOMPARE(bloc->state().user, s.users->stored);
        QVERIFY(testing::closeAndWaitGone(bloc));

        // Already there when the bloc starts listening: the first state is published while it is built.
        HomeSetup given;
        const User streamed =
            employee(QStringLiteral("Ann"), QStringLiteral("Lee"), QStringLiteral("Analyst"));
        given.users->users.add(streamed);
        auto *built = given.make();
        QCOMPARE(built->state().user, streamed);
        QVERIFY(built->hasJobTitle());
        QVERIFY(testing::closeAndWaitGone(built));
    }

    void everyUserOfTheStreamReplacesTheShownOne() {
        HomeSetup s;
        s.users->users.add(s.users->stored);
        auto *bloc = s.make();

        QSignalSpy updates(bloc, &HomeBloc::stateUpdated);
        const User renamed =
            employee(QStringLiteral("Mira"), QStringLiteral("Kovac"), QStringLiteral("Engineer"));
        s.users->users.add(renamed);
        QCOMPARE(updates.count(), 1);
        QCOMPARE(bloc->state().user, renamed);
        QCOMPARE(bloc->userName(), QStringLiteral("Mira Kovac"));
        QVERIFY(bloc->hasJobTitle());
        QCOMPARE(bloc->jobTitle(), QStringLiteral("Engineer"));
        QCOMPARE(bloc->pictureUrl(), QStringLiteral("http://127.0.0.1:1/full.png"));

        s.users->users.add(s.users->stored);
        QVERIFY(!bloc->hasJobTitle());
        QCOMPARE(bloc->jobTitle(), QString());
        QVERIFY(testing::closeAndWaitGone(bloc));
    }

    void tabAndMenuEventsChangeOnlyTheirField() {
        HomeSetup s;
        auto *bloc = s.make();
        bloc->changeTab(1);
        QCOMPARE(bloc->tabIndex(), 1);
        QVERIFY(bloc->isMenuExpanded());

        bloc->changeMenuExpanded(false);
        QVERIFY(!bloc->isMenuExpanded());
        QCOMPARE(bloc->tabIndex(), 1);

        bloc->changeTab(0);
        QCOMPARE(bloc->tabIndex(), 0);
        QVERIFY(!bloc->isMenuExpanded());
        QCOMPARE(bloc->state().user, s.users->stored);
        QVERIFY(testing::closeAndWaitGone(bloc));
    }

    // States are not compared: an event that changes nothing still gives the views a new state.
    void everyEventPublishesANewState() {
        HomeSetup s;
        auto *bloc = s.make();
        QList<int> tabs;
        const Subscription states =
            bloc->stream().listen([&tabs](const HomeState &state) { tabs.append(state.tabIndex); });
        tabs.clear(); // the latest state, given on listening
        QSignalSpy updates(bloc, &HomeBloc::stateUpdated);

        bloc->changeTab(0);
        bloc->changeTab(0);
        bloc->changeMenuExpanded(true);
        s.users->users.add(s.users->stored);
        QCOMPARE(updates.count(), 4);
        QCOMPARE(tabs, (QList<int>{0, 0, 0, 0}));
        QVERIFY(testing::closeAndWaitGone(bloc));
    }

    void logOutEndsTheSessionAndShowsTheSignInPageAfterTheDelay() {
        HomeSetup s;
        s.f.scopes->pushAuth();
        QVERIFY(s.f.authScopeOnTop());
        testing::await(AuthNavigation::goToAuthZone(*s.f.router));
        QCOMPARE(s.f.router->pageStack(), QStringList{QStringLiteral("HomeRoute")});
        QPointer<HomeBloc> bloc = s.make();
        QSignalSpy updates(bloc.data(), &HomeBloc::stateUpdated);

        bloc->logOut();
        testing::settle();
        QCOMPARE(s.auth->logOuts, 1);
        // The auth scope stays for 100 ms, and the page with it.
        QVERIFY(s.f.authScopeOnTop());
        QCOMPARE(s.f.router->pageStack(), QStringList{QStringLiteral("HomeRoute")});
        QCOMPARE(bloc->runningHandlers(), 1);

        s.f.timers.advance(99ms);
        testing::settle();
        QVERIFY(s.f.authScopeOnTop());

        s.f.timers.advance(1ms);
        QTRY_COMPARE_WITH_TIMEOUT(s.f.router->pageStack(), QStringList{QStringLiteral("SignInRoute")}, 2000);
        QCOMPARE(s.f.locator.currentScopeName(), QStringLiteral("preAuth"));
        QTRY_COMPARE_WITH_TIMEOUT(bloc->runningHandlers(), 0, 2000);
        QCOMPARE(updates.count(), 0); // logout itself emits nothing
        QVERIFY(testing::closeAndWaitGone(bloc.data()));
    }

    // A double click on "Log out" (or Return pressed twice): one logout, and the pre-auth scope with the
    // sign-in services below the popped auth scope stays.
    void aSecondLogOutWhileOneRunsIsIgnored() {
        HomeSetup s;
        s.f.scopes->pushAuth();
        testing::await(AuthNavigation::goToAuthZone(*s.f.router));
        QPointer<HomeBloc> bloc = s.make();

        bloc->logOut();
        s.f.timers.advance(50ms);
        bloc->logOut();
        testing::settle();
        s.f.timers.advance(100ms);
        QTRY_COMPARE_WITH_TIMEOUT(bloc->runningHandlers(), 0, 2000);
        testing::settle();

        QCOMPARE(s.auth->logOuts, 1);
        QCOMPARE(s.f.locator.currentScopeName(), QStringLiteral("preAuth"));
        QCOMPARE(s.f.router->pageStack(), QStringList{QStringLiteral("SignInRoute")});
        QVERIFY(testing::closeAndWaitGone(bloc.data()));
    }

    // Two ways out at once (the logout and an ended session): only the auth scope is ever popped.
    void leavingTwiceNeverPopsThePreAuthScope() {
        HomeSetup s;
        s.f.scopes->pushAuth();
        testing::await(AuthNavigation::goToAuthZone(*s.f.router));
        QVERIFY(testing::await(s.f.scopes->popScope(AppScopeType::auth)));
        QVERIFY(!testing::await(s.f.scopes->popScope(AppScopeType::auth)));
        QCOMPARE(s.f.locator.currentScopeName(), QStringLiteral("preAuth"));
    }

    // The sign-in page replaces the home page while logout still runs: the bloc is closed then, and
    // goes only once logout is over.
    void closedDuringLogOutGoesAfterIt() {
        HomeSetup s;
        s.f.scopes->pushAuth();
        QPointer<HomeBloc> bloc = s.make();
        bloc->logOut();
        bloc->close();
        testing::settle();
        QVERIFY(!bloc.isNull());
        QVERIFY(!s.users->users.hasListener());

        s.f.timers.advance(100ms);
        QTRY_VERIFY_WITH_TIMEOUT(bloc.isNull(), 2000);
        QCOMPARE(s.f.router->pageStack(), QStringList{QStringLiteral("SignInRoute")});
    }

    void closeLeavesTheUserStream() {
        HomeSetup s;
        QPointer<HomeBloc> bloc = s.make();
        bloc->close();
        QVERIFY(!s.users->users.hasListener());
        s.users->users.add(employee(QStringLiteral("Late"), QStringLiteral("Comer")));
        QTRY_VERIFY_WITH_TIMEOUT(bloc.isNull(), 2000);
    }
};

QTEST_GUILESS_MAIN(TestHomeBloc)
#include "tst_home_bloc.moc"
