/*
 * Tests for the stream types. StreamController broadcasts each value to the listeners present when
 * it is added. LatestValueController also hands its latest value to each new listener, and
 * SingleListenerController keeps values and errors until its one listener arrives. Listening
 * returns a Subscription that stops delivery when cancelled or destroyed. Other tests cover
 * combineLatest, map, first() as an awaitable for the next value, and the hooks a controller runs
 * when its first listener arrives and its last one leaves.
 */
#include "await.h"
#include "core/async/stream.h"

#include <QTest>
#include <stdexcept>

using namespace corvane;

namespace {

// Collects what a stream delivers: the values in order, plus counts of errors and done signals.
// The caller must keep the returned Subscription alive, since destroying it cancels.
template <typename T>
struct Recorder {
    QList<T> values;
    int errors = 0;
    int done = 0;
    Subscription listen(const Stream<T> &stream) {
        return stream.listen([this](const T &v) { values << v; }, [this](std::exception_ptr) { ++errors; },
                             [this] { ++done; });
    }
};

// Gives the next value of stream; StreamClosedError from first() propagates if the stream ends
// first.
QCoro::Task<int> firstOf(Stream<int> stream) {
    co_return co_await stream.first();
}

// Writes the first value of `stream`, or "closed", to `outcome`.
QCoro::Task<> recordFirst(Stream<int> stream, QString *outcome) {
    try {
        *outcome = QString::number(co_await stream.first());
    } catch (const StreamClosedError &) {
        *outcome = QStringLiteral("closed");
    }
}

} // namespace

class TestStreams : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // late subscribes after 1 was added, so it gets only 2. a and b keep both subscriptions alive
    // until the checks.
    void broadcastGoesOnlyToPresentListeners() {
        StreamController<int> controller;
        Recorder<int> early;
        Recorder<int> late;
        auto a = early.listen(controller.stream());
        controller.add(1);
        auto b = late.listen(controller.stream());
        controller.add(2);
        QCOMPARE(early.values, (QList<int>{1, 2}));
        QCOMPARE(late.values, (QList<int>{2}));
    }

    void cancelledSubscriptionGetsNothingMore() {
        StreamController<int> controller;
        Recorder<int> recorder;
        {
            auto subscription = recorder.listen(controller.stream());
            controller.add(1);
        } // going out of scope cancels
        // The subscription was destroyed at the closing brace, so 2 is not recorded.
        controller.add(2);
        QCOMPARE(recorder.values, (QList<int>{1}));
        QVERIFY(!controller.hasListener());
    }

    // A listener that cancels another one while a value is being delivered must not see it called.
    void cancellingDuringDeliveryIsSafe() {
        StreamController<int> controller;
        QList<int> second;
        // subB is declared before subA's listener so that listener can cancel it.
        Subscription subB;
        auto subA = controller.stream().listen([&](const int &) { subB.cancel(); });
        subB = controller.stream().listen([&](const int &v) { second << v; });
        controller.add(1);
        controller.add(2);
        // second stays empty only because subA, subscribed first, runs first: on 1 it cancels subB
        // before subB's turn comes.
        QVERIFY(second.isEmpty());
    }

    void closeEndsListenersAndLaterOnesAtOnce() {
        StreamController<int> controller;
        Recorder<int> before;
        auto s = before.listen(controller.stream());
        // close sends done to the present listener. The add after close reaches no one, and a
        // listener that subscribes after close gets done at once.
        controller.close();
        controller.add(5);
        Recorder<int> after;
        auto t = after.listen(controller.stream());
        QCOMPARE(before.done, 1);
        QCOMPARE(after.done, 1);
        QVERIFY(before.values.isEmpty());
    }

    void latestValueGoesToEachNewListener() {
        // Before any add there is no value, so a new listener gets nothing; afterwards a new
        // listener gets only the latest value, "b" and not "a".
        LatestValueController<QString> controller;
        Recorder<QString> first;
        auto a = first.listen(controller.stream());
        QVERIFY(first.values.isEmpty()); // nothing yet
        controller.add(QStringLiteral("a"));
        controller.add(QStringLiteral("b"));
        Recorder<QString> second;
        auto b = second.listen(controller.stream());
        QCOMPARE(second.values, (QStringList{QStringLiteral("b")}));
        QCOMPARE(controller.value(), std::optional<QString>(QStringLiteral("b")));
    }

    void firstAndLastListenerHooks() {
        StreamController<int> controller;
        int started = 0;
        int stopped = 0;
        controller.setOnFirstListener([&] { ++started; });
        controller.setOnLastListenerGone([&] { ++stopped; });
        auto a = controller.stream().listen([](const int &) {});
        auto b = controller.stream().listen([](const int &) {});
        QCOMPARE(started, 1);
        a.cancel();
        QCOMPARE(stopped, 0);
        b.cancel();
        QCOMPARE(stopped, 1);
    }

    void combineLatestWaitsForEverySourceThenEmitsPerValue() {
        LatestValueController<int> numbers;
        StreamController<QString> names;
        // flags starts with true, so it already has a latest value before any add.
        LatestValueController<bool> flags(true);
        auto combined = combineLatest(
            [](const int &n, const QString &s, const bool &f) {
                return QStringLiteral("%1-%2-%3").arg(n).arg(s).arg(f ? QLatin1Char('y') : QLatin1Char('n'));
            },
            numbers.stream(), names.stream(), flags.stream());
        Recorder<QString> out;
        auto s = out.listen(combined);
        // Traced: numbers gives 1 and names nothing, so no output. names "a" then gives "1-a-y",
        // numbers 2 gives "2-a-y", and flags true gives "2-a-y" again.
        numbers.add(1);
        QVERIFY(out.values.isEmpty()); // names has given nothing yet
        names.add(QStringLiteral("a"));
        numbers.add(2);
        flags.add(true); // an equal value still gives an output
        QCOMPARE(out.values,
                 (QStringList{QStringLiteral("1-a-y"), QStringLiteral("2-a-y"), QStringLiteral("2-a-y")}));
    }

    // Listening to the combined stream listens to both sources, and cancelling it cancels both.
    void cancellingCombineLatestCancelsItsSources() {
        StreamController<int> a;
        StreamController<int> b;
        auto combined =
            combineLatest([](const int &x, const int &y) { return x + y; }, a.stream(), b.stream());
        auto subscription = combined.listen([](const int &) {});
        QVERIFY(a.hasListener() && b.hasListener());
        subscription.cancel();
        QVERIFY(!a.hasListener());
        QVERIFY(!b.hasListener());
    }

    // An error from one source passes straight through to the combined listener; done comes only
    // once every source has closed, here after b as well as a.
    void combineLatestForwardsErrorsAndEndsWhenAllSourcesEnd() {
        StreamController<int> a;
        StreamController<int> b;
        Recorder<int> out;
        auto s = out.listen(
            combineLatest([](const int &x, const int &y) { return x * y; }, a.stream(), b.stream()));
        a.addError(std::make_exception_ptr(std::runtime_error("lost")));
        QCOMPARE(out.errors, 1);
        a.close();
        QCOMPARE(out.done, 0);
        b.close();
        QCOMPARE(out.done, 1);
    }

    void mapTransformsEachValue() {
        StreamController<int> controller;
        Recorder<QString> out;
        // map turns the Stream<int> into a Stream<QString>, so 4 becomes "40".
        auto s = out.listen(controller.stream().map([](const int &v) { return QString::number(v * 10); }));
        controller.add(4);
        QCOMPARE(out.values, (QStringList{QStringLiteral("40")}));
    }

    void firstGivesTheNextValueOrFails() {
        StreamController<int> controller;
        auto task = firstOf(controller.stream());
        // The value is added on a later event loop turn, after firstOf is already listening. Once
        // first() has its value, its subscription is gone.
        QTimer::singleShot(0, [&] { controller.add(9); });
        QCOMPARE(testing::await(std::move(task)), 9);
        QVERIFY(!controller.hasListener());

        LatestValueController<int> latest(4);
        // A LatestValueController created with 4 answers first() at once with that stored value.
        QCOMPARE(testing::await(firstOf(latest.stream())), 4);

        StreamController<int> closing;
        auto failing = firstOf(closing.stream());
        // Closing before any value ends first() with StreamClosedError.
        QTimer::singleShot(0, [&] { closing.close(); });
        QVERIFY_THROWS_EXCEPTION(StreamClosedError, testing::await(std::move(failing)));
    }

    // Each row sets whether the controller keeps its latest value, whether 7 is added before
    // close, whether close comes before the wait starts, and the expected outcome. Only the ended
    // latest-value stream still gives 7, because its stored value outlives close.
    void endingTheStreamEndsTheWaitAtOnce_data() {
        QTest::addColumn<bool>("keepsLatest");
        QTest::addColumn<bool>("valueBeforeEnd");
        QTest::addColumn<bool>("endBeforeWait");
        QTest::addColumn<QString>("expected");
        QTest::newRow("waiting") << false << false << false << QStringLiteral("closed");
        // The value is not handed over any more: the stream's owner is going away.
        QTest::newRow("value still on its way") << false << true << false << QStringLiteral("closed");
        QTest::newRow("already ended") << false << false << true << QStringLiteral("closed");
        QTest::newRow("ended latest-value stream") << true << true << true << QStringLiteral("7");
    }

    // Ends usually come from an owner going away, maybe at exit, when no event loop turns any more.
    void endingTheStreamEndsTheWaitAtOnce() {
        QFETCH(bool, keepsLatest);
        QFETCH(bool, valueBeforeEnd);
        QFETCH(bool, endBeforeWait);
        QFETCH(QString, expected);
        // Both branches yield a std::unique_ptr<StreamController<int>>, the latest-value
        // controller being converted to it, so add, close and stream are called through that type.
        auto controller = keepsLatest ? std::make_unique<LatestValueController<int>>()
                                      : std::make_unique<StreamController<int>>();
        QString outcome;
        if (endBeforeWait) {
            if (valueBeforeEnd)
                controller->add(7);
            controller->close();
            recordFirst(controller->stream(), &outcome);
        } else {
            recordFirst(controller->stream(), &outcome);
            if (valueBeforeEnd)
                controller->add(7);
            controller->close();
        }
        // Checked without turning the event loop, so close must end the wait synchronously.
        QCOMPARE(outcome, expected);
        QCoreApplication::processEvents(); // nothing still queued resumes the finished wait again
        QCOMPARE(outcome, expected);
    }

    // All three items are kept, so pendingCount is 3. Listening delivers 1, 2 and the error, then
    // 3 arrives live, leaving nothing pending.
    void singleListenerKeepsValuesUntilListenedTo() {
        SingleListenerController<int> controller;
        controller.add(1);
        controller.addError(std::make_exception_ptr(std::runtime_error("e")));
        controller.add(2);
        QCOMPARE(controller.pendingCount(), std::size_t(3));
        Recorder<int> recorder;
        auto subscription = recorder.listen(controller.stream());
        controller.add(3);
        QCOMPARE(recorder.values, (QList<int>{1, 2, 3}));
        QCOMPARE(recorder.errors, 1);
        QCOMPARE(controller.pendingCount(), std::size_t(0));
    }

    void singleListenerRefusesASecondListener() {
        SingleListenerController<int> controller;
        Recorder<int> first;
        auto subscription = first.listen(controller.stream());
        Recorder<int> second;
        // A second listen throws while the first subscription is active.
        QVERIFY_THROWS_EXCEPTION(CorvaneError, second.listen(controller.stream()));
        // Even after the first one leaves: the stream was used up.
        subscription.cancel();
        QVERIFY_THROWS_EXCEPTION(CorvaneError, second.listen(controller.stream()));
        controller.add(1);
        // After the only subscription was cancelled, the added value reaches no one, and first has
        // recorded nothing.
        QVERIFY(first.values.isEmpty());
    }

    // A value added from inside a delivery is delivered after the one being delivered, not before.
    void singleListenerKeepsOrderWhenAListenerAddsMore() {
        // Traced: 1 and 2 are kept. Listening delivers 1, whose handler adds 10, which queues
        // behind 2. Then 3 arrives live, giving 1, 2, 10, 3.
        SingleListenerController<int> controller;
        QList<int> seen;
        controller.add(1);
        controller.add(2);
        auto subscription = controller.stream().listen([&](const int &v) {
            seen << v;
            if (v == 1)
                controller.add(10);
        });
        controller.add(3);
        QCOMPARE(seen, (QList<int>{1, 2, 10, 3}));
    }

    void resetEndsTheOldStreamAndDropsItsValues() {
        SingleListenerController<int> controller;
        Recorder<int> old;
        auto oldSubscription = old.listen(controller.stream());
        controller.add(1);
        // reset sends done to the current listener and starts a new stream, so 2 goes to the new
        // stream and not to old.
        controller.reset();
        QCOMPARE(old.done, 1);
        controller.add(2);
        QCOMPARE(old.values, (QList<int>{1}));

        // Values waiting in a stream that is reset are not carried into the new one.
        controller.add(3);
        // 2 and 3 wait unheard in the stream started by the first reset. The second reset drops
        // them, so the fresh listener sees only 4 and no done.
        controller.reset();
        controller.add(4);
        Recorder<int> fresh;
        auto freshSubscription = fresh.listen(controller.stream());
        QCOMPARE(fresh.values, (QList<int>{4}));
        QCOMPARE(fresh.done, 0);
    }

    void closedSingleListenerStreamStillGivesWhatItKept() {
        SingleListenerController<int> controller;
        controller.add(5);
        // After close, 6 is not kept; a later listener still gets 5 and then done.
        controller.close();
        controller.add(6);
        Recorder<int> recorder;
        auto subscription = recorder.listen(controller.stream());
        QCOMPARE(recorder.values, (QList<int>{5}));
        QCOMPARE(recorder.done, 1);
    }
};

QTEST_GUILESS_MAIN(TestStreams)
#include "tst_streams.moc"
