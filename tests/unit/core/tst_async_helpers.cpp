/*
 * Exercises three async helpers: a test-side await that gives up after a limit, SingleFlight
 * sharing one run among concurrent callers, and withTimeLimit driven by a fake timer source. The
 * coroutines in the anonymous namespace wait on a Gate's opened signal, so each test decides
 * exactly when a pending task completes. answerAfter yields a value or throws CorvaneError.
 * doneAfter records through a flag that it finished. collect stores either the value or the error
 * text in a list. Tests start coroutines without awaiting them, then open gates and run the event
 * loop so the suspended coroutines resume.
 */
#include "await.h"
#include "core/async/single_flight.h"
#include "core/async/time_limit.h"
#include "fake_timer_source.h"
#include "gate.h"

#include <QCoroSignal>
#include <QTest>
#include <QTimer>

using namespace corvane;
using namespace corvane::testing;
using namespace std::chrono_literals;

namespace {

// Success and failure share the same timing: the throw happens only after the gate opens, so a
// data row can pick the outcome without changing when the task ends.
QCoro::Task<int> answerAfter(Gate *gate, int value, bool fails) {
    co_await qCoro(gate, &Gate::opened);
    if (fails)
        throw CorvaneError(QStringLiteral("failed"));
    co_return value;
}

QCoro::Task<> doneAfter(Gate *gate, bool fails, bool *finished) {
    co_await answerAfter(gate, 0, fails);
    *finished = true;
}

// Each caller's outcome, value or error text, lands in the shared list, so a test can compare what
// every caller saw.
QCoro::Task<> collect(SingleFlight<int> *flight, Gate *gate, bool fails, QStringList *into) {
    try {
        // In the "result" row, 7 is the value each caller is expected to receive.
        const int value = co_await flight->run([gate, fails] { return answerAfter(gate, 7, fails); });
        into->append(QString::number(value));
    } catch (const CorvaneError &error) {
        into->append(error.text());
    }
}

} // namespace

class TestAsyncHelpers : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A test that gives up on a task must not leave the task writing into the test's stack: here the
    // task finishes after the time-out (ASan reports the old form as a use after scope).
    void awaitGivesUpSafely() {
        Gate gate;
        // The gate is still closed, so await gives up after the 50 passed here by throwing
        // std::runtime_error, while answerAfter stays suspended on the gate.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, testing::await(answerAfter(&gate, 1, false), 50));
        // Opening the gate resumes the abandoned coroutine while gate is still alive in this
        // frame; processEvents lets it run to its end.
        gate.open();
        QCoreApplication::processEvents();
        Gate second;
        // With a zero delay, the gate opens only once await runs the event loop, so the task is
        // suspended first; this shows await still works after an abandoned one.
        QTimer::singleShot(0, &second, &Gate::open);
        QCOMPARE(testing::await(answerAfter(&second, 2, false)), 2);
    }

    // Everyone who asks while a run is under way gets that run's result, its failure included; the
    // next ask starts a run of its own.
    void singleFlightShares_data() {
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QString>("each");
        QTest::newRow("result") << false << QStringLiteral("7");
        QTest::newRow("failure") << true << QStringLiteral("failed");
    }
    void singleFlightShares() {
        QFETCH(bool, fails);
        QFETCH(QString, each);
        SingleFlight<int> flight;
        Gate gate;
        QStringList seen;
        // All three calls suspend inside run before the gate opens, so one run is under way with
        // three callers waiting on it.
        collect(&flight, &gate, fails, &seen);
        collect(&flight, &gate, fails, &seen);
        collect(&flight, &gate, fails, &seen);
        QVERIFY(flight.isRunning());
        gate.open();
        QTRY_COMPARE(seen.size(), 3);
        QCOMPARE(seen, QStringList(3, each));
        // Once the shared run has ended the flight is idle again, so a later ask would start its
        // own run.
        QVERIFY(!flight.isRunning());
    }

    void timeLimit_data() {
        QTest::addColumn<bool>("fails");
        QTest::addColumn<bool>("inTime");
        QTest::newRow("done in time") << false << true;
        QTest::newRow("failed in time") << true << true;
        QTest::newRow("late") << false << false;
    }
    void timeLimit() {
        QFETCH(bool, fails);
        QFETCH(bool, inTime);
        FakeTimerSource timers;
        Gate gate;
        bool finished = false;
        bool limited = false;
        bool failed = false;
        // A time-out sets limited and any other CorvaneError sets failed, so each row can check
        // which of the two happened.
        const auto watch = [](QCoro::Task<> task, bool *limited, bool *failed) -> QCoro::Task<> {
            try {
                co_await std::move(task);
            } catch (const TimeLimitExceeded &) {
                *limited = true;
            } catch (const CorvaneError &) {
                *failed = true;
            }
        };
        bool watched = false;
        // Sets done once the wrapped task ends in any way, giving QTRY_VERIFY a single flag to
        // wait on.
        const auto track = [](QCoro::Task<> task, bool *done) -> QCoro::Task<> {
            co_await std::move(task);
            *done = true;
        };
        // The limit is 10 s on a FakeTimerSource, so time moves only when advance is called.
        track(watch(withTimeLimit(doneAfter(&gate, fails, &finished), 10s, timers), &limited, &failed),
              &watched);
        if (inTime) {
            // At 9 s the limit has not fired, so opening the gate lets doneAfter finish in time.
            // In the late row, advancing a full 10 s reaches the limit while the gate is still
            // closed.
            timers.advance(9s);
            gate.open();
        } else {
            timers.advance(10s);
        }
        QTRY_VERIFY(watched);
        QCOMPARE(limited, !inTime);
        QCOMPARE(failed, inTime && fails);
        // A late task still runs to its end; its outcome is dropped.
        gate.open();
        // In a failing row doneAfter throws before setting finished, so that row only checks that
        // the late task ends.
        QTRY_VERIFY(finished || fails);
        // No timer may remain whether the task or the limit won.
        QCOMPARE(timers.activeTimers(), 0);
    }
};

QTEST_GUILESS_MAIN(TestAsyncHelpers)
#include "tst_async_helpers.moc"
