/*
 * Drives PopupStackController and PausableTimer on virtual time: FakeTimerSource moves "now" only
 * when a test calls advance(), and fires due timers then, so each expiry lands on an exact
 * millisecond. Fixture hands the stack a StackClock over that source before any entry is added.
 * Tests add entries, move time, press or remove entries, then check entry order (newest first),
 * panel visibility, live timers and the model's leaving and animate-in rows. The table-driven test
 * feeds PausableTimer a script of start, pause, cancel and advance steps and checks when it fired
 * and what remained.
 */
#include "fake_timer_source.h"
#include "popup_notification_stack/popup_stack_controller.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <memory>

using namespace std::chrono_literals;
using corvane::popups::AnimatedListModel;
using corvane::popups::PausableTimer;
using corvane::popups::PopupStackController;
using corvane::popups::StackClock;
using corvane::testing::FakeTimerSource;

// A stack on virtual time.
struct Fixture {
    FakeTimerSource time;
    // Declared after `time` on purpose: members are built in order, and the clock holds `time` and
    // reads its now(), so it must not be built before it.
    StackClock clock{time, [this] {
                         return time.now();
                     }};
    PopupStackController stack;
    // The clock must be set before the first addItem, since an entry added to a stack without a
    // clock gets no timer.
    Fixture() { stack.setClock(&clock); }

    // Reads entry uuids top to bottom over count() entries; model() is reached through a
    // const_cast because this method is const.
    QStringList uuids() const {
        QStringList result;
        for (int i = 0; i < stack.count(); ++i)
            result.append(const_cast<PopupStackController &>(stack).model()->at(i).uuid);
        return result;
    }
};

// Timer script: "s" start, "p" pause, "c" cancel, "+N" advance N ms.
using Script = QList<QByteArray>;

class TestPopupStack : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void pausableTimer_data() {
        QTest::addColumn<Script>("script");
        QTest::addColumn<int>("firedAt"); // virtual ms when it fired, -1 never
        // Milliseconds timer.remaining() reports after the whole script has run.
        QTest::addColumn<int>("remainingAtEnd");

        // At 2999 ms nothing fires; the final +1 reaches 3000 exactly, so expiry is reached at the
        // deadline itself.
        QTest::newRow("runs 3 s") << Script{"s", "+2999", "+1"} << 3000 << 0;
        QTest::newRow("not started never fires") << Script{"+5000"} << -1 << 3000;
        // 1000 ms run, the 2000 ms pause does not count, and the resume at t=3000 leaves 2000 ms,
        // giving 3000 + 2000 = 5000.
        QTest::newRow("paused after 1 s for 2 s, fires 2 s after resuming")
            << Script{"s", "+1000", "p", "+2000", "s", "+1999", "+1"} << 5000 << 0;
        // The first pause at 500 ms leaves 2500 ms; the second pause must not change that.
        QTest::newRow("pause twice keeps the first pause")
            << Script{"s", "+500", "p", "+100", "p", "+1000"} << -1 << 2500;
        QTest::newRow("starting a running timer does not restart it")
            << Script{"s", "+2000", "s", "+1000"} << 3000 << 0;
        // Cancel at 1000 ms freezes 2000 ms remaining, and the later start is ignored.
        QTest::newRow("cancelled for good") << Script{"s", "+1000", "c", "s", "+5000"} << -1 << 2000;
        QTest::newRow("fired timer does not start again") << Script{"s", "+3000", "s", "+5000"} << 3000 << 0;
        // Three 1000 ms runs with two 50 ms pauses between them: 3000 + 50 + 50 = 3100.
        QTest::newRow("many short pauses add up")
            << Script{"s", "+1000", "p", "+50", "s", "+1000", "p", "+50", "s", "+999", "+1"} << 3100 << 0;
    }
    void pausableTimer() {
        QFETCH(Script, script);
        QFETCH(int, firedAt);
        QFETCH(int, remainingAtEnd);

        FakeTimerSource time;
        StackClock clock(time, [&time] { return time.now(); });
        int fires = 0;
        int firedTime = -1;
        // Each firing is counted and stamped with the virtual time, so a second firing would show
        // in `fires`.
        PausableTimer timer(clock, 3000ms, [&] {
            ++fires;
            firedTime = int(time.now().count());
        });
        for (const QByteArray &step : script) {
            if (step == "s")
                timer.start();
            else if (step == "p")
                timer.pause();
            else if (step == "c")
                timer.cancel();
            else
                time.advance(std::chrono::milliseconds(step.mid(1).toInt()));
        }
        QCOMPARE(firedTime, firedAt);
        // A timer fires once at most; a row with firedAt -1 expects no firing.
        QCOMPARE(fires, firedAt < 0 ? 0 : 1);
        QCOMPARE(int(timer.remaining().count()), remainingAtEnd);
    }

    void addGivesUuidV4NewestFirst() {
        Fixture f;
        const QString a = f.stack.addItem(QStringLiteral("a"));
        const QString b = f.stack.addItem(QStringLiteral("b"));
        const QString c = f.stack.addItem(QStringLiteral("c"));
        // Version nibble must be 4 and the variant nibble one of 8, 9, a or b.
        static const QRegularExpression v4(
            QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
        for (const QString &uuid : {a, b, c})
            QVERIFY2(v4.match(uuid).hasMatch(), qPrintable(uuid));
        // Each add goes on top, so the last added is row 0.
        QCOMPARE(f.uuids(), (QStringList{c, b, a}));
        QCOMPARE(f.stack.model()->at(0).notification.toString(), QStringLiteral("c"));
        QVERIFY(a != b && b != c);
    }

    // Time comes only from the clock the stack's owner gives it: without one nothing is timed.
    void withoutAClockEntriesStayUntilRemoved() {
        PopupStackController stack;
        // Registered before addItem, because the warning is printed when the untimed entry is
        // added.
        QTest::ignoreMessage(
            QtWarningMsg,
            "A notification stack without a clock cannot time its entries; they stay until removed");
        // With no clock, the entry still comes back from removeItem with its payload.
        const QString uuid = stack.addItem(1);
        QCOMPARE(stack.count(), 1);
        QVERIFY(!stack.hasTimer(uuid));
        QCOMPARE(stack.removeItem(uuid).toInt(), 1);
    }

    void threeAddedOneSecondApartLeaveInTurn() {
        Fixture f;
        QSignalSpy panel(&f.stack, &PopupStackController::panelShownChanged);
        const QString a = f.stack.addItem(1);
        f.time.advance(1000ms);
        const QString b = f.stack.addItem(2);
        f.time.advance(1000ms);
        const QString c = f.stack.addItem(3);
        QCOMPARE(f.uuids(), (QStringList{c, b, a}));
        QVERIFY(f.stack.panelShown());

        // a was added at t=0, b at 1000 and c at 2000, each with 3000 ms, so they leave at 3000,
        // 4000 and 5000.
        f.time.advance(999ms); // t = 2999
        QCOMPARE(f.stack.count(), 3);
        f.time.advance(1ms); // t = 3000: a leaves
        QCOMPARE(f.uuids(), (QStringList{c, b}));
        f.time.advance(1000ms);
        QCOMPARE(f.uuids(), QStringList{c});
        QVERIFY(f.stack.panelShown());
        f.time.advance(1000ms);
        QCOMPARE(f.stack.count(), 0);
        QVERIFY(!f.stack.panelShown());
        // panelShownChanged fires only on the empty/non-empty edges, not per entry.
        QCOMPARE(panel.count(), 2); // in with the first, out with the last
        // Expired entries leave no timer running in the fake source.
        QCOMPARE(f.time.activeTimers(), 0);
    }

    void pressPausesTheEntryTimer() {
        Fixture f;
        const QString a = f.stack.addItem(1);
        f.time.advance(1000ms);
        // Paused at t=1000 with 2000 ms left; the 2000 ms spent pressed do not count.
        f.stack.pauseItemTimer(a); // pressed
        f.time.advance(2000ms);
        QCOMPARE(f.stack.count(), 1);
        QCOMPARE(f.stack.timerRemaining(a), 2000);
        f.stack.startItemTimer(a); // released
        f.time.advance(1999ms);
        QCOMPARE(f.stack.count(), 1);
        f.time.advance(1ms);
        QCOMPARE(f.stack.count(), 0);
    }

    void instantRemovalDropsRowAndTimer() {
        Fixture f;
        const QString a = f.stack.addItem(1);
        const QString b = f.stack.addItem(2);
        // The second argument asks for instant removal; the returned QVariant is the removed
        // entry's payload.
        const QVariant removed = f.stack.removeItem(b, true);
        QCOMPARE(removed.toInt(), 2);
        QVERIFY(!f.stack.hasTimer(b));
        // The swiped row is gone at once: no row stays behind to animate out.
        QCOMPARE(f.stack.model()->rowCount(), 1);
        QCOMPARE(f.stack.model()->leavingRows(), 0);
        // a still expires on its own 3000 ms timer.
        f.time.advance(10s);
        QCOMPARE(f.stack.count(), 0);
        QVERIFY(!f.stack.hasTimer(a));
    }

    void animatedRemovalKeepsRowUntilViewIsDone() {
        Fixture f;
        const QString a = f.stack.addItem(1);
        const QString b = f.stack.addItem(2);
        // Default removal is animated: the entry leaves count() but its row stays in the model,
        // marked leaving and with no uuid.
        f.stack.removeItem(a);
        AnimatedListModel *model = f.stack.model();
        QCOMPARE(model->count(), 1);
        QCOMPARE(model->rowCount(), 2);
        const QModelIndex leaving = model->index(1);
        QVERIFY(model->data(leaving, AnimatedListModel::LeavingRole).toBool());
        QVERIFY(model->data(leaving, AnimatedListModel::UuidRole).toString().isEmpty());
        // A new entry goes above every row, leaving ones included.
        const QString c = f.stack.addItem(3);
        QCOMPARE(model->data(model->index(0), AnimatedListModel::UuidRole).toString(), c);
        // c pushed the leaving row down to index 2; finishRemoval takes that row's key, as a view
        // would when its animation ends.
        model->finishRemoval(model->data(model->index(2), AnimatedListModel::KeyRole).toString());
        QCOMPARE(model->rowCount(), 2);
        QCOMPARE(f.uuids(), (QStringList{c, b}));
    }

    void unknownUuidChangesNothing() {
        Fixture f;
        const QString a = f.stack.addItem(1);
        QSignalSpy removed(&f.stack, &PopupStackController::itemRemoved);
        // An unknown uuid gives an invalid QVariant and emits no itemRemoved.
        QVERIFY(!f.stack.removeItem(QStringLiteral("no-such-uuid")).isValid());
        f.stack.startItemTimer(QStringLiteral("no-such-uuid"));
        f.stack.pauseItemTimer(QStringLiteral("no-such-uuid"));
        QVERIFY(!f.stack.hasTimer(QStringLiteral("no-such-uuid")));
        QCOMPARE(f.uuids(), QStringList{a});
        QCOMPARE(removed.count(), 0);
        QVERIFY(f.stack.panelShown());
    }

    void firstRowIsNotAnimatedLaterOnesAre() {
        Fixture f;
        f.stack.addItem(1);
        f.stack.addItem(2);
        AnimatedListModel *model = f.stack.model();
        // The first entry, now pushed to row 1, was added to an empty list and so has no entry
        // animation; the second has one.
        QCOMPARE(model->data(model->index(1), AnimatedListModel::AnimateInRole).toBool(), false);
        QCOMPARE(model->data(model->index(0), AnimatedListModel::AnimateInRole).toBool(), true);
    }

    void removeAllCancelsEveryTimer() {
        Fixture f;
        f.stack.addItem(1);
        f.stack.addItem(2);
        f.time.advance(1000ms);
        // Timers are cancelled at once, although both rows stay in the model to animate out.
        f.stack.removeAll();
        QCOMPARE(f.stack.count(), 0);
        QVERIFY(!f.stack.panelShown());
        QCOMPARE(f.time.activeTimers(), 0);
        // Both rows animate out with the removed-item view.
        QCOMPARE(f.stack.model()->leavingRows(), 2);
        f.time.advance(10s);
        QCOMPARE(f.stack.count(), 0);
    }

    void addAfterEverythingLeftShowsPanelAgain() {
        Fixture f;
        const QString a = f.stack.addItem(1);
        f.stack.removeItem(a);
        QVERIFY(!f.stack.panelShown());
        f.stack.addItem(2);
        QVERIFY(f.stack.panelShown());
        AnimatedListModel *model = f.stack.model();
        // The list was empty of entries again: the new row comes without an animation of its own.
        QCOMPARE(model->data(model->index(0), AnimatedListModel::AnimateInRole).toBool(), false);
    }
};

// Runs with a QCoreApplication only, so no display is needed.
QTEST_GUILESS_MAIN(TestPopupStack)
#include "tst_popup_stack.moc"
