/*
 * Drives the QML sign-in content through a real SignInBloc in an offscreen QQuickView, checking
 * which parts show, where keyboard focus goes, and what clicks and keys do to the bloc, the fake
 * use case and the fake browser step. ContentView hands one Gate to both fakes, so the flow stays
 * waiting in the browser until that gate opens; a test opens it itself or leaves it to the
 * destructor. Each test builds its own ContentView, then shows it and waits for the window to be
 * active before it sends input, so key presses reach the focused item.
 */
#include "core/exceptions/app_exception.h"
#include "core/localization/app_localization.h"
#include "domain/auth/browser_sign_in.h"
#include "fake_browser_sign_in.h"
#include "features/auth/sign_in_bloc.h"
#include "gate.h"
#include "screen_fixture.h"

#include <QCoreApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>

using namespace corvane;
using corvane::testing::FakeBrowserSignIn;
using corvane::testing::FakeUseCase;
using corvane::testing::Gate;
using corvane::testing::ScreenFixture;

namespace {

// Loaded from the Qt resource system; the import path added in the constructor lets the file's own
// QML imports resolve.
const QUrl contentUrl(QStringLiteral("qrc:/qt/qml/Corvane/Features/Auth/SignInContent.qml"));
// The link the fake browser step hands out; the copy tests compare each clipboard write against
// its fully encoded form.
const QUrl kLink(QStringLiteral("http://127.0.0.1:47082/o/oauth2/v2/auth?client_id=c&state=s-1&nonce=n-1"));

// The sign-in page's content on a real bloc whose flow waits for `browser`, in an offscreen window.
struct ContentView {
    ScreenFixture f;
    // One gate shared by the use case and the browser step: while it stays closed, the flow keeps
    // waiting in the browser.
    Gate browser;
    std::shared_ptr<FakeUseCase<void>> useCase = std::make_shared<FakeUseCase<void>>();
    std::shared_ptr<FakeBrowserSignIn> browserStep = std::make_shared<FakeBrowserSignIn>();
    // Every text the bloc asks to put on the clipboard, in order; the tests read this list instead
    // of the system clipboard.
    QStringList copied;
    SignInBloc *bloc = nullptr;
    QQuickView view;

    ContentView() {
        // Both fakes share the gate, and the browser step is given the flow. The factories below
        // return these same instances on every call, so started, finished and cancels add up
        // across attempts within one test.
        useCase->gate = &browser;
        browserStep->flow = useCase.get();
        browserStep->gate = &browser;
        browserStep->link = kLink;
        bloc = new SignInBloc(
            f.router, [uc = useCase] { return std::static_pointer_cast<FutureUseCase<void>>(uc); }, f.scopes,
            [step = browserStep] { return std::static_pointer_cast<BrowserSignIn>(step); },
            [this](const QString &text) { copied.append(text); });
        // Keeps QML from taking ownership of the bloc once it is passed in as a property, so the
        // destructor decides when it goes.
        QQmlEngine::setObjectOwnership(bloc, QQmlEngine::CppOwnership);
        view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(800, 600);
        // Set before setSource, so the root object is created with the bloc already bound.
        view.setInitialProperties({{QStringLiteral("bloc"), QVariant::fromValue(bloc)}});
        view.setSource(contentUrl);
    }

    // The view goes first, rendering once more so that the scene graph frees what it showed; the bloc
    // goes once its flows are over.
    ~ContentView() {
        // Lets any flow still held at the gate go on, so the bloc's handlers can finish before it
        // is closed.
        browser.open();
        // Made before unloading, so the frame rendered after the source is cleared is caught.
        QSignalSpy rendered(&view, &QQuickWindow::frameSwapped);
        view.setSource(QUrl());
        // A window that was never exposed renders no frame, so waiting would only run into the
        // timeout.
        if (view.isExposed())
            rendered.wait(1000);
        // A false result only logs a warning; the test itself is not failed here.
        if (!testing::closeAndWaitGone(bloc))
            qWarning("The sign-in bloc outlived its view");
    }

    // Exposed first, then active: the keyboard tests rely on an active window for their keys to
    // reach the focused item.
    bool show() {
        view.show();
        if (!QTest::qWaitForWindowExposed(&view))
            return false;
        view.requestActivate();
        return QTest::qWaitForWindowActive(&view);
    }

    // Looks up by objectName among the root's descendants; null if the source did not load or no
    // item carries that name.
    QQuickItem *item(const char *name) const {
        return view.rootObject() ? view.rootObject()->findChild<QQuickItem *>(QLatin1String(name)) : nullptr;
    }

    // A point of the description's text that lies on its link, in window coordinates.
    std::optional<QPoint> linkPoint() const {
        // The description exposes its text item through a property named label; null if either is
        // missing.
        QQuickItem *description = item("completeInBrowserDescription");
        auto *label = description ? description->property("label").value<QQuickItem *>() : nullptr;
        if (!label)
            return std::nullopt;
        // Scans the label on a two-pixel grid starting one pixel in, asking the text item's linkAt
        // at each point; the first point with a non-empty link wins. For a 20 by 5 label, y takes
        // 1 and 3, and x takes 1, 3, up to 19.
        for (qreal y = 1; y < label->height(); y += 2) {
            for (qreal x = 1; x < label->width(); x += 2) {
                QString link;
                QMetaObject::invokeMethod(label, "linkAt", Q_RETURN_ARG(QString, link), Q_ARG(qreal, x),
                                          Q_ARG(qreal, y));
                if (!link.isEmpty())
                    return label->mapToScene(QPointF(x, y)).toPoint();
            }
        }
        // No grid point lies on a link, for instance because the text has none or the label has no
        // size.
        return std::nullopt;
    }
};

// False for a missing item as well as a hidden one, so a check that an item is hidden also passes
// when it is absent.
bool shows(QQuickItem *item) {
    return item && item->isVisible();
}

// Clicks the middle of the named item. QVERIFY in this void helper only returns from the helper,
// so a missing item fails the test while the caller goes on.
void click(ContentView &v, const char *name) {
    QQuickItem *item = v.item(name);
    QVERIFY(item);
    QTest::mouseClick(&v.view, Qt::LeftButton, {},
                      item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}

// Text of the first QQuickText among all descendants, in findChildren order; empty for a null
// action or one without a text item.
QString labelOf(QQuickItem *action) {
    if (!action)
        return {};
    for (QQuickItem *child : action->findChildren<QQuickItem *>())
        if (child->inherits("QQuickText"))
            return child->property("text").toString();
    return {};
}

} // namespace

class TestSignInContent : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Installed once for the whole run, so labels and accessible names compare against English
    // strings.
    void initTestCase() {
        m_localization.load(QLocale(QStringLiteral("en")));
        QCoreApplication::installTranslator(&m_localization);
    }

    void buttonFirstThenCompleteInBrowserTexts() {
        ContentView v;
        QCOMPARE(v.view.status(), QQuickView::Ready);
        QVERIFY(v.show());
        QVERIFY(shows(v.item("signInButtonColumn")));
        QVERIFY(shows(v.item("googleAuthButton")));
        QVERIFY(!shows(v.item("completeInBrowser")));

        // Called on the bloc directly, so this checks the QML bindings without any input events.
        v.bloc->signInAction();
        QVERIFY(!shows(v.item("signInButtonColumn")));
        QVERIFY(shows(v.item("completeInBrowser")));
        QVERIFY(shows(v.item("completeInBrowserDescription")));

        v.bloc->goBackToTryAgain();
        QVERIFY(shows(v.item("signInButtonColumn")));
        QVERIFY(!shows(v.item("completeInBrowser")));
    }

    void linkOfTheDescriptionGoesBackToTheButton() {
        ContentView v;
        QVERIFY(v.show());
        v.bloc->signInAction();
        QVERIFY(v.bloc->isWaitingForBrowser());

        const std::optional<QPoint> link = v.linkPoint();
        QVERIFY2(link, "the description shows no link");
        QTest::mouseClick(&v.view, Qt::LeftButton, {}, *link);
        QVERIFY(!v.bloc->isWaitingForBrowser());
        QVERIFY(shows(v.item("signInButtonColumn")));
        // Going back by the link started no second flow.
        QCOMPARE(v.useCase->started, 1);
    }

    void focusedButtonSignsIn_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter") << int(Qt::Key_Enter);
        QTest::newRow("Space") << int(Qt::Key_Space);
    }
    void focusedButtonSignsIn() {
        QFETCH(int, key);
        ContentView v;
        QVERIFY(v.show());
        // The button has focus as soon as the page shows, with no Tab pressed.
        QVERIFY(v.item("googleAuthButton")->hasActiveFocus());

        QTest::keyClick(&v.view, Qt::Key(key));
        QVERIFY(v.bloc->isWaitingForBrowser());
        QCOMPARE(v.useCase->started, 1);
        // The hidden button no longer takes the key.
        QTest::keyClick(&v.view, Qt::Key(key));
        QCOMPARE(v.useCase->started, 1);
    }

    // Back at the button, the keyboard is on it again, so Return asks to sign in again: the flow still
    // waiting in the browser is brought back rather than a second one started.
    void goingBackGivesTheButtonTheKeyboardAgain() {
        ContentView v;
        QVERIFY(v.show());
        // Return on the focused button starts the only flow of this test.
        QTest::keyClick(&v.view, Qt::Key_Return);
        const std::optional<QPoint> link = v.linkPoint();
        QVERIFY(link);
        QTest::mouseClick(&v.view, Qt::LeftButton, {}, *link);
        QVERIFY(!v.bloc->isWaitingForBrowser());
        QVERIFY(v.item("googleAuthButton")->hasActiveFocus());

        QTest::keyClick(&v.view, Qt::Key_Return);
        QVERIFY(v.bloc->isWaitingForBrowser());
        QCOMPARE(v.useCase->started, 1);
    }

    void fallbackActionsShowOnlyWhileWaiting() {
        ContentView v;
        QVERIFY(v.show());
        QVERIFY(!shows(v.item("copySignInLink")));
        QVERIFY(!shows(v.item("cancelSignIn")));
        v.bloc->signInAction();
        QVERIFY(shows(v.item("copySignInLink")));
        QVERIFY(shows(v.item("cancelSignIn")));
        // The accessible names come through the English translation installed in initTestCase.
        QCOMPARE(v.item("copySignInLink")->property("accessibleName").toString(),
                 QStringLiteral("Copy sign-in link"));
        QCOMPARE(v.item("cancelSignIn")->property("accessibleName").toString(),
                 QStringLiteral("Cancel the sign-in"));
    }

    void copyActionPutsTheLinkOnTheClipboard() {
        ContentView v;
        QVERIFY(v.show());
        v.bloc->signInAction();
        QCOMPARE(labelOf(v.item("copySignInLink")), QStringLiteral("Copy sign-in link"));
        click(v, "copySignInLink");
        // Exactly one clipboard write, holding the link in fully encoded form.
        QCOMPARE(v.copied, QStringList{kLink.toString(QUrl::FullyEncoded)});
        QCOMPARE(labelOf(v.item("copySignInLink")), QStringLiteral("Link copied"));
        QVERIFY(v.bloc->isWaitingForBrowser());
        // Copying leaves the waiting flow alone: nothing is cancelled.
        QCOMPARE(v.browserStep->cancels, 0);

        // A new attempt starts without the "copied" note.
        v.bloc->goBackToTryAgain();
        v.bloc->signInAction();
        QVERIFY(shows(v.item("copySignInLink")));
        QCOMPARE(labelOf(v.item("copySignInLink")), QStringLiteral("Copy sign-in link"));
    }

    // A flow that ended leaves the page asking to finish in the browser, but the address belonged to a
    // listener that no longer waits: the copy action goes, and the keyboard moves on to Cancel.
    void copyActionGoesWhenTheFlowEnds_data() {
        QTest::addColumn<bool>("cancelled");
        QTest::newRow("failed") << false;
        QTest::newRow("cancelled by the flow") << true;
    }
    void copyActionGoesWhenTheFlowEnds() {
        QFETCH(bool, cancelled);
        ContentView v;
        QVERIFY(v.show());
        QTest::keyClick(&v.view, Qt::Key_Return);
        QTest::keyClick(&v.view, Qt::Key_Tab);
        QVERIFY(v.item("copySignInLink")->hasActiveFocus());
        QVERIFY(v.bloc->canCopySignInLink());

        // The flow ends either with SignInCancelled or with an AppException; only the AppException
        // brings up a popup, as checked below.
        if (cancelled)
            v.useCase->raise = [] {
                throw SignInCancelled();
            };
        else
            v.useCase->raise = [] {
                throw AppException(QStringLiteral("The browser's answer was refused"));
            };
        v.browser.open();
        // Waits up to two seconds for every bloc handler to finish, so the checks below see the
        // state after the flow has ended.
        QVERIFY(QTest::qWaitFor([&v] { return v.bloc->runningHandlers() == 0; }, 2000));
        QCOMPARE(v.f.popups.count(), cancelled ? 0 : 1);
        QVERIFY(v.bloc->isWaitingForBrowser());
        QVERIFY(!v.bloc->canCopySignInLink());
        QVERIFY(shows(v.item("completeInBrowser")));
        QVERIFY(!shows(v.item("copySignInLink")));
        QVERIFY(shows(v.item("cancelSignIn")));
        QVERIFY(v.item("cancelSignIn")->hasActiveFocus());
        // Asked directly, the bloc refuses to copy and writes nothing to the clipboard.
        QVERIFY(!v.bloc->copySignInLink());
        QVERIFY(v.copied.isEmpty());

        // Back at the button, a new flow has an address again.
        v.bloc->goBackToTryAgain();
        // Clears the throw, so the next flow is not ended the same way.
        v.useCase->raise = nullptr;
        v.bloc->signInAction();
        // A second flow is started because the first one has ended.
        QCOMPARE(v.useCase->started, 2);
        QVERIFY(shows(v.item("copySignInLink")));
        click(v, "copySignInLink");
        QCOMPARE(v.copied, QStringList{kLink.toString(QUrl::FullyEncoded)});
    }

    void cancelActionGoesBackToTheButtonWithoutAPopup() {
        ContentView v;
        QVERIFY(v.show());
        v.bloc->signInAction();
        click(v, "cancelSignIn");
        QVERIFY(!v.bloc->isWaitingForBrowser());
        // Cancel reaches the browser step exactly once.
        QCOMPARE(v.browserStep->cancels, 1);
        QVERIFY(shows(v.item("signInButtonColumn")));
        QVERIFY(v.item("googleAuthButton")->hasActiveFocus());
        // The cancelled flow's handlers finish in the background; only afterwards can it be
        // checked that no popup came and that the use case counted one finish.
        QVERIFY(QTest::qWaitFor([&v] { return v.bloc->runningHandlers() == 0; }, 2000));
        QCOMPARE(v.f.popups.count(), 0);
        QCOMPARE(v.useCase->finished, 1);
        QVERIFY(!v.bloc->canCopySignInLink());
    }

    // Tab reaches the copy action and then Cancel; each answers Return, Enter and Space.
    void keyboardReachesTheFallbackActions_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter") << int(Qt::Key_Enter);
        QTest::newRow("Space") << int(Qt::Key_Space);
    }
    void keyboardReachesTheFallbackActions() {
        QFETCH(int, key);
        ContentView v;
        QVERIFY(v.show());
        QTest::keyClick(&v.view, Qt::Key_Return);
        QVERIFY(v.bloc->isWaitingForBrowser());

        // On the waiting page, the first Tab lands on the copy action and the second on Cancel.
        QTest::keyClick(&v.view, Qt::Key_Tab);
        QVERIFY(v.item("copySignInLink")->hasActiveFocus());
        QTest::keyClick(&v.view, Qt::Key(key));
        QCOMPARE(v.copied.size(), 1);

        QTest::keyClick(&v.view, Qt::Key_Tab);
        QVERIFY(v.item("cancelSignIn")->hasActiveFocus());
        QTest::keyClick(&v.view, Qt::Key(key));
        QVERIFY(!v.bloc->isWaitingForBrowser());
        QCOMPARE(v.browserStep->cancels, 1);
        // Neither key press started a new flow.
        QCOMPARE(v.useCase->started, 1);
    }

    void clickOnTheButtonSignsIn() {
        ContentView v;
        QVERIFY(v.show());
        QQuickItem *button = v.item("googleAuthButton");
        QVERIFY(button);
        // The button's centre in window coordinates, found the same way click() finds it.
        const QPoint centre =
            button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
        QTest::mouseClick(&v.view, Qt::LeftButton, {}, centre);
        QVERIFY(v.bloc->isWaitingForBrowser());
        QCOMPARE(v.useCase->started, 1);
    }

private:
    // A member, so the translator installed in initTestCase outlives every test that reads
    // translated strings.
    AppLocalization m_localization;
};

// QTEST_MAIN creates a GUI application, which the QQuickView needs.
QTEST_MAIN(TestSignInContent)
#include "tst_sign_in_content.moc"
