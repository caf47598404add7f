/*
 * Exercises Bloc. Events passed to add reach the subclass's onEvent, whose emitState calls are
 * published to stream listeners and reported through stateChanged; after close, released is called
 * once no handler is left running. CounterBloc's variant events cover an immediate, a
 * gate-delayed, a throwing and a set-to-value handler, and its state opts into skipping equal
 * states. ListBloc's state is comparable but does not opt in, so every emit counts. The
 * notifications and releases counters let the tests see these hooks fire.
 */
#include "core/async/bloc.h"
#include "gate.h"

#include <QStringList>
#include <QTest>
#include <variant>

using namespace corvane;
using corvane::testing::Gate;

namespace {

struct Increment {};
// The handler waits on this gate, so it stays running until the test opens it.
struct IncrementLater {
    Gate *gate;
};
struct Fail {};
struct SetTo {
    int value;
};
using CounterEvent = std::variant<Increment, IncrementLater, Fail, SetTo>;

// Skips equal states, as a state type with value equality may ask for.
struct CounterState {
    // This flag, not operator== alone, is what SkipsEqualStates looks for; the static_asserts
    // below show a comparable state without it is not skipped.
    static constexpr bool kSkipsEqualStates = true;
    int count = 0;
    bool operator==(const CounterState &) const = default;
};

// Comparable, but without the opt-in: every emit is a new state for the views.
struct ListState {
    QStringList items;
    bool loading = false;
    bool operator==(const ListState &) const = default;
};

struct Refresh {
    QStringList items;
};

class ListBloc final : public Bloc<Refresh, ListState> {
public:
    // Starts with loading true, so the first Refresh emits a different state; the second Refresh
    // emits an equal one, which must still be published.
    ListBloc() : Bloc(ListState{{}, true}) {}
    int notifications = 0;

protected:
    QCoro::Task<> onEvent(Refresh event) override {
        emitState({event.items, false});
        co_return;
    }
    void stateChanged() override { ++notifications; }
};

static_assert(SkipsEqualStates<CounterState>);
static_assert(!SkipsEqualStates<ListState>);

class CounterBloc final : public Bloc<CounterEvent, CounterState> {
public:
    CounterBloc() : Bloc(CounterState{}) {}
    int notifications = 0;
    int releases = 0;

protected:
    QCoro::Task<> onEvent(CounterEvent event) override {
        if (std::holds_alternative<Increment>(event)) {
            // Reads state() when the event is handled, so two Increments in a row give 1, then 2.
            emitState({state().count + 1});
        } else if (auto *later = std::get_if<IncrementLater>(&event)) {
            // The handler suspends here and counts in runningHandlers until it ends.
            co_await qCoro(later->gate, &Gate::opened);
            // state() is read after the wait, so an Increment handled meanwhile is kept: 0 becomes
            // 1 from Increment, then 2 here.
            emitState({state().count + 1});
        } else if (std::holds_alternative<Fail>(event)) {
            // The bloc is expected to log this text as "An event handler failed: handler broke"
            // and leave the state unchanged.
            throw std::runtime_error("handler broke");
        } else if (auto *set = std::get_if<SetTo>(&event)) {
            emitState({set->value});
        }
    }
    void stateChanged() override { ++notifications; }
    void released() override { ++releases; }
};

} // namespace

class TestBloc : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void eventsProduceStatesInOrder() {
        CounterBloc bloc;
        QList<int> seen;
        // s holds the subscription for the rest of the test; the first value delivered is the
        // current state, 0.
        auto s = bloc.stream().listen([&](const CounterState &st) { seen << st.count; });
        bloc.add(Increment{});
        bloc.add(Increment{});
        // Synchronous handlers have already run when add returns, so no event loop is needed here.
        QCOMPARE(bloc.state().count, 2);
        QCOMPARE(seen, (QList<int>{0, 1, 2})); // the stream starts with the current state
        // Two notifications against three stream values: the initial value handed to a new
        // listener does not call stateChanged.
        QCOMPARE(bloc.notifications, 2);
    }

    void equalStateIsNotPublished() {
        CounterBloc bloc;
        // SetTo{0} equals the initial state and is skipped, giving 0 notifications; then 3
        // followed by 3 again gives only 1.
        bloc.add(SetTo{0});
        QCOMPARE(bloc.notifications, 0);
        bloc.add(SetTo{3});
        bloc.add(SetTo{3});
        QCOMPARE(bloc.notifications, 1);
    }

    // A refresh that brings back the same list is still a handled event the views must see.
    void everyEmitIsPublishedWithoutTheOptIn() {
        ListBloc bloc;
        QList<ListState> seen;
        auto s = bloc.stream().listen([&](const ListState &st) { seen << st; });
        const QStringList devices{QStringLiteral("MacBook"), QStringLiteral("iMac")};
        bloc.add(Refresh{devices});
        bloc.add(Refresh{devices});
        QCOMPARE(bloc.notifications, 2);
        QCOMPARE(seen.size(), 3); // the initial state, then one per refresh
        QCOMPARE(seen.last().items, devices);
        QVERIFY(!seen.last().loading);
    }

    void asynchronousHandlersRunConcurrently() {
        CounterBloc bloc;
        Gate gate;
        bloc.add(IncrementLater{&gate});
        bloc.add(Increment{}); // not held up by the pending one
        // The Increment finished while IncrementLater still waits: count 1 with one handler
        // running.
        QCOMPARE(bloc.state().count, 1);
        QCOMPARE(bloc.runningHandlers(), 1);
        gate.open();
        QTRY_COMPARE_WITH_TIMEOUT(bloc.runningHandlers(), 0, 2000);
        QCOMPARE(bloc.state().count, 2);
    }

    // Closing while a handler waits keeps the bloc alive until the handler is done, and drops its state.
    void closeWaitsForRunningHandlersBeforeRelease() {
        CounterBloc bloc;
        Gate gate;
        bloc.add(IncrementLater{&gate});
        // Closing with a handler pending defers release until that handler ends.
        bloc.close();
        QCOMPARE(bloc.releases, 0);
        gate.open();
        QTRY_COMPARE_WITH_TIMEOUT(bloc.releases, 1, 2000);
        // The pending handler's emit after close does not take effect, and events added after
        // close are ignored: the count stays 0.
        QCOMPARE(bloc.state().count, 0);
        bloc.add(Increment{});
        QCOMPARE(bloc.state().count, 0);
    }

    void idleBlocIsReleasedAtClose() {
        CounterBloc bloc;
        bloc.close();
        // A second close does not release again.
        bloc.close();
        QCOMPARE(bloc.releases, 1);
    }

    void failingHandlerIsLoggedAndLeavesStateAlone() {
        CounterBloc bloc;
        // The warning is expected while add runs, so it must be registered before the call.
        QTest::ignoreMessage(QtWarningMsg, "An event handler failed: handler broke");
        bloc.add(Fail{});
        QCOMPARE(bloc.state().count, 0);
        QCOMPARE(bloc.runningHandlers(), 0);
        bloc.add(Increment{});
        QCOMPARE(bloc.state().count, 1);
    }
};

QTEST_GUILESS_MAIN(TestBloc)
#include "tst_bloc.moc"
