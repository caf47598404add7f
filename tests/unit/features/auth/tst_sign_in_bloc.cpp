#include "core/exceptions/app_exception.h"
#include "domain/auth/browser_sign_in.h"
#include "features/auth/sign_in_bloc.h"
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

struct SignInSetup {
    ScreenFixture f;
    std::shared_ptr<FakeUseCase<void>> useCase = std::make_shared<FakeUseCase<void>>();

    SignInBloc *make() {
        return new SignInBloc(
            f.router, [this] { return std::static_pointer_cast<FutureUseCase<void>>(useCase); }, f.scopes);
    }
};

// The browser step of a flow that waits behind `gate`: cancelling it ends the flow the way the Google
// component does, with SignInCancelled.
class FakeBrowserSignIn final : public BrowserSignIn {
public:
    FakeUseCase<void> *flow = nullptr;
    Gate *gate = nullptr;
    QUrl pending;
    int cancels = 0;
    int reopens = 0;

    QUrl pendingAuthorizationUrl() const override { return pending; }
    bool reopenPendingSignIn() override {
        ++reopens;
        return !pending.isEmpty();
    }
    bool cancelPendingSignIn() override {
        ++cancels;
        if (pending.isEmpty())
            return false;
        pending.clear();
        flow->raise = [] {
            throw SignInCancelled();
        };
        gate->open();
        return true;
    }
};

struct FallbackSetup : SignInSetup {
    Gate browserGate;
    std::shared_ptr<FakeBrowserSignIn> browser = std::make_shared<FakeBrowserSignIn>();
    QStringList copied;

    FallbackSetup() {
        useCase->gate = &browserGate;
        browser->flow = useCase.get();
        browser->gate = &browserGate;
        browser->pending = QUrl(QStringLiteral(
            "http://127.0.0.1:47082/o/oauth2/v2/auth?client_id=c&redirect_uri=http%3A%2F%2F127.0.0.1%3A41234"
            "&state=s-7f3a&nonce=n-91c2"));
    }

    SignInBloc *make() {
        return new SignInBloc(
            f.router, [this] { return std::static_pointer_cast<FutureUseCase<void>>(useCase); }, f.scopes,
            [this] { return std::static_pointer_cast<BrowserSignIn>(browser); },
            [this](const QString &text) { copied.append(text); });
    }

    // With a clipboard that records what the bloc takes off it again.
    QStringList forgotten;
    SignInBloc *makeForgetting() {
        return new SignInBloc(
            f.router, [this] { return std::static_pointer_cast<FutureUseCase<void>>(useCase); }, f.scopes,
            [this] { return std::static_pointer_cast<BrowserSignIn>(browser); },
            [this](const QString &text) { copied.append(text); },
            [this](const QString &text) { forgotten.append(text); });
    }
};

bool handled(SignInBloc *bloc) {
    return QTest::qWaitFor([bloc] { return bloc->runningHandlers() == 0; }, 2000);
}

std::function<void()> raiser(const QString &kind) {
    if (kind == QLatin1String("app"))
        return [] {
            throw AppException(QStringLiteral("The device could not be described"));
        };
    if (kind == QLatin1String("app subclass"))
        return [] {
            throw UnauthorizedException(QStringLiteral("Sign-in timed out"));
        };
    if (kind == QLatin1String("app without message"))
        return [] {
            throw AppException();
        };
    if (kind == QLatin1String("plain"))
        return [] {
            throw std::runtime_error("socket closed");
        };
    return [] {
        throw 42;
    };
}

} // namespace

class TestSignInBloc : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void startsAtTheButton() {
        SignInSetup s;
        auto *bloc = s.make();
        QVERIFY(!bloc->isWaitingForBrowser());
        testing::settle();
        QCOMPARE(s.useCase->started, 0); // nothing runs before the button is pressed
        QVERIFY(testing::closeAndWaitGone(bloc));
    }

    void signInWaitsForBrowserAtOnceAndPushesAuthOnSuccess() {
        SignInSetup s;
        Gate browser;
        s.useCase->gate = &browser;
        auto *bloc = s.make();

        bloc->signInAction();
        QVERIFY(bloc->isWaitingForBrowser());
        QCOMPARE(s.useCase->started, 1);
        testing::settle();
        QCOMPARE(s.f.authPushes, 0);

        browser.open();
        QVERIFY(handled(bloc));
        QCOMPARE(s.f.authPushes, 1);
        QVERIFY(s.f.authScopeOnTop());
        // The home page follows from the scope's readiness; this page keeps its look until it goes.
        QVERIFY(bloc->isWaitingForBrowser());
        QCOMPARE(s.f.popups.count(), 0);
        QVERIFY(testing::closeAndWaitGone(bloc));
    }

    void failureShowsOneErrorPopup_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("hasMessage");
        QTest::addColumn<QString>("message");
        QTest::newRow("app exception")
            << QStringLiteral("app") << true << QStringLiteral("The device could not be described");
        QTest::newRow("app exception subclass")
            << QStringLiteral("app subclass") << true << QStringLiteral("Sign-in timed out");
        QTest::newRow("app exception without message")
            << QStringLiteral("app without message") << false << QString();
        QTest::newRow("std exception") << QStringLiteral("plain") << false << QString();
        QTest::newRow("not an exception class") << QStringLiteral("int") << false << QString();
    }
    void failureShowsOneErrorPopup() {
        QFETCH(QString, kind);
        QFETCH(bool, hasMessage);
        QFETCH(QString, message);
        SignInSetup s;
        s.useCase->raise = raiser(kind);
        auto *bloc = s.make();

        bloc->signInAction();
        QVERIFY(handled(bloc));
        QCOMPARE(s.f.popups.count(), 1);
        const auto popup = s.f.popupAt(0);
        QVERIFY(popup.isValid());
        QCOMPARE(popup.title(), QStringLiteral("popupNotification.title.error"));
        QCOMPARE(popup.icon(), QStringLiteral("assets/visual/icons/error_icon.svg"));
        QCOMPARE(popup.hasMessage(), hasMessage);
        QCOMPARE(popup.message(), message);
        // The error report names the step that failed.
        QCOMPARE(popup.notification()->failedStep(), std::optional<QString>(QStringLiteral("Sign-in")));
        // The page keeps asking to finish in the browser until the user goes back.
        QVERIFY(bloc->isWaitingForBrowser());
        QCOMPARE(s.f.authPushes, 0);
        QVERIFY(testing::closeAndWaitGone(bloc));
    }

    void goBackShowsTheButtonWhileTheFlowStillSignsIn() {
        SignInSetup s;
        Gate browser;
        s.useCase->gate = &browser;
        auto *bloc = s.make();

        bloc->signInAction();
        bloc->goBackToTryAgain();
        QVERIFY(!bloc->isWaitingForBrowser());
        testing::settle();
        QCOMPARE(s.useCase->finished, 0); // going back does not stop the flow

        browser.open();
        QVERIFY(handled(bloc));
        QCOMPARE(s.f.authPushes, 1);
        QVERIFY(!bloc->isWaitingForBrowser());
        QVERIFY(testing::closeAndWaitGone(bloc));
    }

    void cancelGoesBackAtOnceAndTheFlowEndsWithoutAPopup() {
        FallbackSetup s;
        auto *bloc = s.make();
        bloc->signInAction();
        QVERIFY(bloc->isWaitingForBrowser());

        bloc->cancelSignIn();
        QVERIFY(!bloc->isWaitingForBrowser());
        QCOMPARE(s.browser->cancels, 1);
        QVERIFY(handled(bloc));
        QCOMPARE(s.useCase->finished, 1);
        testing::settle();
        QCOMPARE(s.f.popups.count(), 0);
        QCOMPARE(s.f.authPushes, 0);
        QVERIFY(!bloc->isWaitingForBrowser());
        QVERIFY(s.copied.isEmpty());
        QVERIFY(testing::closeAndWaitGone(bloc));
    }

    // Only the user's cancel is quiet: a flow that fails for another reason after a cancel that came
    // too late still says so.
    void otherFailuresStillShowTheirPopupAfterACancel() {
        FallbackSetup s;
        auto *bloc = s.make();
        bloc->signInAction();
        s.browser->pending.clear(); // the browser has answered: nothing left to cancel
        bloc->cancelSignIn();
        QVERIFY(!bloc->isWaitingForBrowser());
        s.useCase->raise = raiser(QStringLiteral("app"));
        s.browserGate.open();
        QVERIFY(handled(bloc));
        QCOMPARE(s.f.popups.count(), 1);
        QCOMPARE(s.f.popupAt(0).message(), QStringLiteral("The device could not be described"));
        QVERIFY(testing::closeAndWaitGone(bloc));
    }

    void copyPutsTheFlowsAddressOnTheClipboard() {
        FallbackSetup s;
        const QUrl link = s.browser->pending;
        auto *bloc = s.make();
        bloc->signInAction();
        QVERIFY(bloc->copySignInLink());
        QCOMPARE(s.copied, QStringList{link.toString(QUrl::FullyEncoded)});
        QCOMPARE(QUrl(s.copied.first()), link);
        // Copying leaves the flow and the page as they are.
        QVERIFY(bloc->isWaitingForBrowser());
        QCOMPARE(s.useCase->finished, 0);
        QCOMPARE(s.browser->cancels, 0);

        s.browserGate.open();
        QVERIFY(handled(bloc));
        QCOMPARE(s.f.authPushes, 1);
        QVERIFY(testing::closeAndWaitGone(bloc));
    }

    void nothingToCopyWithoutAWaitingFlow() {
        FallbackSetup s;
        s.browser->pending.clear();
        auto *bloc = s.make();
        QVERIFY(!bloc->copySignInLink());
        QVERIFY(s.copied.isEmpty());
        QVERIFY(testing::closeAndWaitGone(bloc));
    }

    // The copied link carries the flow's state and nonce and is of no use once the flow has ended.
    void copiedLinkLeavesTheClipboardWhenTheFlowEnds_data() {
        QTest::addColumn<QString>("end");
        QTest::addColumn<bool>("copy");
        QTest::newRow("signed in") << QStringLiteral("signed in") << true;
        QTest::newRow("failed") << QStringLiteral("failed") << true;
        QTest::newRow("cancelled") << QStringLiteral("cancelled") << true;
        QTest::newRow("nothing copied") << QStringLiteral("signed in") << false;
    }

    void copiedLinkLeavesTheClipboardWhenTheFlowEnds() {
        QFETCH(QString, end);
        QFETCH(bool, copy);
        FallbackSetup s;
        const QString link = s.browser->pending.toString(QUrl::FullyEncoded);
        auto *bloc = s.makeForgetting();
        bloc->signInAction();
        if (copy) {
            QVERIFY(bloc->copySignInLink());
            QVERIFY(bloc->copySignInLink()); // copied twice: still one link to take back
        }
        testing::settle();
        QVERIFY(s.forgotten.isEmpty()); // not while the flow still needs it

        if (end == QLatin1String("cancelled")) {
            bloc->cancelSignIn();
        } else {
            if (end == QLatin1String("failed"))
                s.useCase->raise = raiser(QStringLiteral("app"));
            s.browserGate.open();
        }
        QVERIFY(handled(bloc));
        QCOMPARE(s.forgotten, copy ? QStringList{link} : QStringList{});

        // The next flow's copy is that flow's own.
        s.useCase->gate = nullptr;
        s.useCase->raise = nullptr;
        bloc->signInAction();
        QVERIFY(handled(bloc));
        QCOMPARE(s.forgotten.size(), copy ? 1 : 0);
        QVERIFY(testing::closeAndWaitGone(bloc));
    }

    // A bloc made without a browser step (or whose provider has none) still goes back on cancel.
    void cancelWithoutABrowserStepGoesBack() {
        SignInSetup s;
        Gate browser;
        s.useCase->gate = &browser;
        auto *bloc = s.make();
        bloc->signInAction();
        bloc->cancelSignIn();
        QVERIFY(!bloc->isWaitingForBrowser());
        QVERIFY(!bloc->copySignInLink());
        browser.open();
        QVERIFY(handled(bloc));
        QVERIFY(testing::closeAndWaitGone(bloc));
    }

    void stateUpdatedOnEveryChange() {
        SignInSetup s;
        Gate browser;
        s.useCase->gate = &browser;
        auto *bloc = s.make();
        QList<bool> seen;
        connect(bloc, &SignInBloc::stateUpdated, this,
                [&seen, bloc] { seen.append(bloc->isWaitingForBrowser()); });

        bloc->signInAction();
        QCOMPARE(seen, QList<bool>{true});
        bloc->goBackToTryAgain();
        QCOMPARE(seen, (QList<bool>{true, false}));
        bloc->signInAction();
        QCOMPARE(seen, (QList<bool>{true, false, true}));
        QCOMPARE(s.useCase->started, 1); // a second press brings the running flow back

        browser.open();
        QVERIFY(handled(bloc));
        QVERIFY(bloc->isWaitingForBrowser());
        QVERIFY(testing::closeAndWaitGone(bloc));
    }

    // Pressed, gone back, pressed again while the first flow still waits in the browser: no second flow
    // (it would sign out of Google under the first one), the first one's page opens again, and the
    // page's Cancel and Copy act on the flow it shows.
    void aSecondPressBringsBackTheRunningFlow() {
        FallbackSetup s;
        const QUrl link = s.browser->pending;
        auto *bloc = s.make();
        bloc->signInAction();
        bloc->goBackToTryAgain();
        bloc->signInAction();
        testing::settle();
        QCOMPARE(s.useCase->started, 1);
        QCOMPARE(s.browser->reopens, 1);
        QVERIFY(bloc->isWaitingForBrowser());

        QVERIFY(bloc->copySignInLink());
        QCOMPARE(s.copied, QStringList{link.toString(QUrl::FullyEncoded)});
        bloc->cancelSignIn();
        QVERIFY(handled(bloc));
        QCOMPARE(s.useCase->finished, 1);
        QCOMPARE(s.f.popups.count(), 0);
        QVERIFY(!bloc->isWaitingForBrowser());

        // That flow is over: the next press starts a new one.
        s.useCase->gate = nullptr;
        s.useCase->raise = nullptr;
        bloc->signInAction();
        QVERIFY(handled(bloc));
        QCOMPARE(s.useCase->started, 2);
        QCOMPARE(s.f.authPushes, 1);
        QVERIFY(testing::closeAndWaitGone(bloc));
    }

    // The page can go while a flow waits for the browser (the user went back, pressed again, and the
    // first flow brought the home page): the bloc must outlive that flow.
    void closeWhileFlowRunsReleasesAfterTheFlowEnds() {
        SignInSetup s;
        Gate browser;
        s.useCase->gate = &browser;
        QPointer<SignInBloc> bloc = s.make();
        bloc->signInAction();

        bloc->close();
        testing::settle();
        QVERIFY(!bloc.isNull());

        browser.open();
        QVERIFY(QTest::qWaitFor([&bloc] { return bloc.isNull(); }, 2000));
        QCOMPARE(s.useCase->finished, 1);
    }

    // Once the page is gone its flow ends without effect: a success must not push a second auth scope
    // over the one the page left for, nor a failure put an error over the signed-in pages.
    void flowEndingAfterCloseChangesNothing_data() {
        QTest::addColumn<bool>("fails");
        QTest::newRow("success") << false;
        QTest::newRow("failure") << true;
    }
    void flowEndingAfterCloseChangesNothing() {
        QFETCH(bool, fails);
        SignInSetup s;
        Gate browser;
        s.useCase->gate = &browser;
        if (fails)
            s.useCase->raise = raiser(QStringLiteral("app"));
        QPointer<SignInBloc> bloc = s.make();
        bloc->signInAction();
        bloc->close();

        browser.open();
        QVERIFY(QTest::qWaitFor([&bloc] { return bloc.isNull(); }, 2000));
        QCOMPARE(s.f.authPushes, 0);
        QCOMPARE(s.f.popups.count(), 0);
    }
};

QTEST_GUILESS_MAIN(TestSignInBloc)
#include "tst_sign_in_bloc.moc"
