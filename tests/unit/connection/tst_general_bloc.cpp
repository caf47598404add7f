/*
 * Tests for GeneralBloc fed through ObserveConnectionDataUseCase by a fake repository whose stream
 * controller lets a test push DeviceConnectionData records. The bloc subscribes once, at
 * construction; each record becomes a new GeneralState, emits stateUpdated and is published on the
 * bloc's own stream. close() cancels the subscription and the bloc deletes itself afterwards, so
 * the tests hold it through a QPointer and flush DeferredDelete events to see that deletion
 * happen.
 */
#include "connection_fixtures.h"
#include "features/general/general_bloc.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

using namespace corvane;
using namespace corvane::testing;

namespace {

class FakeConnectionRepository final : public ConnectionRepository {
public:
    // Counts subscriptions. It is mutable because observeConnectionData() is const.
    mutable int observed = 0;
    StreamController<DeviceConnectionData> records;

    Stream<DeviceConnectionData> observeConnectionData() const override {
        ++observed;
        return records.stream();
    }
};

// A bloc that deletes itself once closed; the test keeps only a guarded pointer.
struct BlocUnderTest {
    std::shared_ptr<FakeConnectionRepository> repository = std::make_shared<FakeConnectionRepository>();
    // Created with a bare new: the bloc is deleted through its own close(), and the QPointer turns
    // null once that has happened.
    QPointer<GeneralBloc> bloc = new GeneralBloc(std::make_shared<ObserveConnectionDataUseCase>(repository));

    // Closes the bloc if it still exists, then runs pending deferred deletions so the bloc is gone
    // before the next test rather than left to a later event loop.
    ~BlocUnderTest() {
        if (bloc)
            bloc->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

} // namespace

class TestGeneralBloc : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void startsEmptyAndObservesAtOnce() {
        BlocUnderTest t;
        // Exactly one subscription, made in the constructor before any state is read.
        QCOMPARE(t.repository->observed, 1);
        QVERIFY(t.repository->records.hasListener());
        QVERIFY(!t.bloc->state().deviceConnectionData);
        QVERIFY(!t.bloc->hasData());
        QVERIFY(!t.bloc->view().isValid());
    }

    void everyRecordIsANewState() {
        BlocUnderTest t;
        QSignalSpy updated(t.bloc.data(), &GeneralBloc::stateUpdated);
        std::vector<GeneralState> states;
        auto subscription =
            t.bloc->stream().listen([&](const GeneralState &state) { states.push_back(state); });
        states.clear(); // the latest-value stream gives the initial state first

        const auto connecting = dataOf(ConnectivityKind::wifi, ServerConnectionStatus::connecting);
        const auto connected =
            dataOf(ConnectivityKind::wifi, ServerConnectionStatus::connected, someConnectionData());
        t.repository->records.add(connecting);
        t.repository->records.add(connected);
        // The same record twice still yields a separate state: three records give three updates,
        // with no de-duplication.
        t.repository->records.add(connected);

        QCOMPARE(updated.count(), 3);
        QCOMPARE(states.size(), 3u);
        QCOMPARE(*states[0].deviceConnectionData, connecting);
        QCOMPARE(*states[2].deviceConnectionData, connected);
        QVERIFY(t.bloc->hasData());
        QCOMPARE(t.bloc->view().statusKey(), QStringLiteral("generalScreen.connectedToTheServer"));
        // The address comes from someConnectionData() in the shared fixtures.
        QCOMPARE(t.bloc->view().ip(), QVariant(QStringLiteral("203.0.113.7")));
    }

    void firstRecordOfALatestValueStreamArrivesWithCreation() {
        // The latest-value controller starts with a record and hands it to a new listener at once,
        // so the bloc has data as soon as it is constructed.
        struct Latest final : ConnectionRepository {
            LatestValueController<DeviceConnectionData> records{
                dataOf(ConnectivityKind::none, ServerConnectionStatus::disconnected)};
            Stream<DeviceConnectionData> observeConnectionData() const override { return records.stream(); }
        };
        auto repository = std::make_shared<Latest>();
        QPointer<GeneralBloc> bloc =
            new GeneralBloc(std::make_shared<ObserveConnectionDataUseCase>(repository));
        QVERIFY(bloc->hasData());
        QCOMPARE(bloc->view().statusKey(), QStringLiteral("generalScreen.internetConnectionNone"));
        bloc->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Only the flush of deferred deletions actually removes the closed bloc.
        QVERIFY(bloc.isNull());
    }

    void closeCancelsTheSubscription() {
        BlocUnderTest t;
        t.repository->records.add(dataOf(ConnectivityKind::wifi, ServerConnectionStatus::connecting));
        // The spy is attached after the first record, so it counts only what arrives after
        // close().
        QSignalSpy updated(t.bloc.data(), &GeneralBloc::stateUpdated);
        QVERIFY(t.bloc->isObserving());
        t.bloc->close();
        QVERIFY(!t.repository->records.hasListener());
        QVERIFY(t.bloc->isClosed());
        QVERIFY(!t.bloc->isObserving());
        // Later records change nothing, and the bloc goes once idle.
        t.repository->records.add(dataOf(ConnectivityKind::wifi, ServerConnectionStatus::connected));
        QCOMPARE(updated.count(), 0);
        QCOMPARE(t.bloc->state().deviceConnectionData->serverConnectionStatus(),
                 ServerConnectionStatus::connecting);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(t.bloc.isNull());
    }
};

QTEST_GUILESS_MAIN(TestGeneralBloc)
#include "tst_general_bloc.moc"
