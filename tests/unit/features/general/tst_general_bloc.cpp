/*
 * Tests GeneralBloc by feeding device connection records into a fake repository and checking the
 * bloc's states, its view, its debug log lines and the ConnectionStatusFeed it may be given. The
 * bloc subscribes through ObserveConnectionDataUseCase as soon as it is built, so records are
 * added only after construction. Each record then runs synchronously through the bloc, and the
 * test can assert right after each add. BlocUnderTest owns the repository and a QPointer to the
 * bloc; closing the bloc and flushing deferred deletes is what turns that pointer null.
 * BlocDebugLines switches on the "corvane.bloc" debug category so TestMessageLog captures the
 * "General tab" lines.
 */
#include "connection_fixtures.h"
#include "core/di/service_locator.h"
#include "corvane_client/screen_blocs.h"
#include "features/general/connection_status_feed.h"
#include "features/general/general_bloc.h"
#include "test_message_log.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

using namespace corvane;
using namespace corvane::testing;

namespace {

class FakeConnectionRepository final : public ConnectionRepository {
public:
    // Counts calls of observeConnectionData; mutable because the override is const. A freshly
    // built bloc must show 1.
    mutable int observed = 0;
    // The test pushes records through this controller; hasListener() tells whether the bloc's
    // subscription is still open.
    StreamController<DeviceConnectionData> records;

    Stream<DeviceConnectionData> observeConnectionData() const override {
        ++observed;
        return records.stream();
    }
};

// A bloc that deletes itself once closed; the test keeps only a guarded pointer.
struct BlocUnderTest {
    std::shared_ptr<FakeConnectionRepository> repository = std::make_shared<FakeConnectionRepository>();
    // Members are initialised in declaration order, so the repository exists before the bloc's use
    // case takes it. The bloc has no parent, and only a deferred delete after close() removes it.
    QPointer<GeneralBloc> bloc = new GeneralBloc(std::make_shared<ObserveConnectionDataUseCase>(repository));

    ~BlocUnderTest() {
        // A test may already have closed the bloc and flushed its deletion, which leaves the
        // guarded pointer null.
        if (bloc)
            bloc->close();
        // With no event loop running, this flush is what actually deletes the closed bloc before
        // the fixture ends.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

// Debug lines of the bloc's category while alive, whatever the environment's logging rules say.
class BlocDebugLines {
public:
    // installFilter returns the filter it replaces; the destructor puts that one back.
    BlocDebugLines() { s_previous = QLoggingCategory::installFilter(&filter); }
    ~BlocDebugLines() { QLoggingCategory::installFilter(s_previous); }

private:
    // Installing runs the filter at once, before the previous one is known here.
    static void filter(QLoggingCategory *category) {
        // Chaining first lets the environment's rules decide every category; the line below then
        // forces debug output for the bloc's category only.
        if (s_previous)
            s_previous(category);
        if (qstrcmp(category->categoryName(), "corvane.bloc") == 0)
            category->setEnabled(QtDebugMsg, true);
    }
    // Static because a CategoryFilter is a plain function pointer and cannot carry an object.
    static inline QLoggingCategory::CategoryFilter s_previous = nullptr;
};

} // namespace

class TestGeneralBloc : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The subscription is made in the constructor, so there is exactly one observe call and an
    // open listener before any record. With no record yet there is no data and the view is
    // invalid.
    void startsEmptyAndObservesAtOnce() {
        BlocUnderTest t;
        QCOMPARE(t.repository->observed, 1);
        QVERIFY(t.repository->records.hasListener());
        QVERIFY(!t.bloc->state().deviceConnectionData);
        QVERIFY(!t.bloc->hasData());
        QVERIFY(!t.bloc->view().isValid());
    }

    // Three records give three states even though the last two are equal, because the bloc does
    // not deduplicate.
    void everyRecordIsANewState() {
        BlocUnderTest t;
        // Counts the Qt signal separately from the Stream listener, so both paths are checked
        // against the same three records.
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
        t.repository->records.add(connected);

        QCOMPARE(updated.count(), 3);
        QCOMPARE(states.size(), 3u);
        QCOMPARE(*states[0].deviceConnectionData, connecting);
        QCOMPARE(*states[2].deviceConnectionData, connected);
        QVERIFY(t.bloc->hasData());
        // The view comes from the last record. Connected with someConnectionData() yields the
        // connected key and that fixture's IP.
        QCOMPARE(t.bloc->view().statusKey(), QStringLiteral("generalScreen.connectedToTheServer"));
        QCOMPARE(t.bloc->view().ip(), QVariant(QStringLiteral("203.0.113.7")));
    }

    // A latest-value stream hands its seeded record to the listener while the bloc subscribes, so
    // data is present as soon as new returns.
    void firstRecordOfALatestValueStreamArrivesWithCreation() {
        struct Latest final : ConnectionRepository {
            LatestValueController<DeviceConnectionData> records{
                dataOf(ConnectivityKind::none, ServerConnectionStatus::disconnected)};
            Stream<DeviceConnectionData> observeConnectionData() const override { return records.stream(); }
        };
        auto repository = std::make_shared<Latest>();
        QPointer<GeneralBloc> bloc =
            new GeneralBloc(std::make_shared<ObserveConnectionDataUseCase>(repository));
        QVERIFY(bloc->hasData());
        // No connectivity maps to the "no internet" key even though the server status is
        // disconnected.
        QCOMPARE(bloc->view().statusKey(), QStringLiteral("generalScreen.internetConnectionNone"));
        bloc->close();
        // Without BlocUnderTest, the test closes the bloc and flushes its deletion itself.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(bloc.isNull());
    }

    // The log follows what the tab shows, not every record: the backend repeats its device status, and
    // a different network kind changes nothing on screen.
    void logsOnlyWhatTheTabShowsChanging() {
        // Declared before the bloc so the category is already enabled when the bloc logs.
        const BlocDebugLines debug;
        BlocUnderTest t;
        TestMessageLog log;
        const auto connected =
            dataOf(ConnectivityKind::wifi, ServerConnectionStatus::connected, someConnectionData());
        // Eight records give six lines. Ethernet versus wifi while connecting shows nothing new,
        // so it logs nothing. The second of the equal connected records also logs nothing. Empty
        // connection details keep the IP but drop the location and flag.
        for (const auto &record : {
                 dataOf(ConnectivityKind::wifi, ServerConnectionStatus::connecting),
                 dataOf(ConnectivityKind::ethernet, ServerConnectionStatus::connecting),
                 dataOf(ConnectivityKind::wifi, ServerConnectionStatus::connected),
                 connected,
                 connected,
                 dataOf(ConnectivityKind::wifi, ServerConnectionStatus::connected,
                        someConnectionData(std::nullopt, std::nullopt, std::nullopt)),
                 dataOf(ConnectivityKind::wifi, ServerConnectionStatus::connected, std::nullopt, true),
                 connected,
             })
            t.repository->records.add(record);

        QStringList lines = log.messages();
        // Keeps only the tab's summary lines and drops the bloc's other debug output.
        lines.removeIf([](const QString &line) { return !line.startsWith(QLatin1String("General tab:")); });
        const QString connectedLine = QStringLiteral("General tab: generalScreen.connectedToTheServer, ip "
                                                     "203.0.113.7, location Zagreb, Croatia, flag HR");
        const QStringList expected{
            QStringLiteral(
                "General tab: generalScreen.connectingToTheServer, ip none, location none, flag none"),
            QStringLiteral(
                "General tab: generalScreen.connectedToTheServer, ip none, location none, flag none"),
            connectedLine,
            QStringLiteral(
                "General tab: generalScreen.connectedToTheServer, ip 203.0.113.7, location none, flag none"),
            QStringLiteral(
                "General tab: generalScreen.connectedToTheServer, ip none, location none, flag none"),
            connectedLine,
        };
        QCOMPARE(lines, expected);
    }

    // The line naming what is at fault is logged when it changes, beside the tab's own line.
    void logsWhyOfflineWhenItChanges() {
        const BlocDebugLines debug;
        BlocUnderTest t;
        TestMessageLog log;
        // A retry state whose loss cause is set to refused, which the bloc shows as the server
        // refusing.
        const auto refused = dataOf(ConnectivityKind::wifi, ServerConnectionStatus::waitingToRetry)
                                 .copyWith([](DeviceConnectionData::Fields &f) {
                                     f.lossCause = ConnectionLossCause::refused;
                                 });
        // Six records give five lines: connecting gives none, connected without data gives waiting
        // for device status, connected with data gives none, refused gives server refused, and no
        // network gives no network.
        for (const auto &record : {
                 dataOf(ConnectivityKind::wifi, ServerConnectionStatus::connecting),
                 dataOf(ConnectivityKind::wifi, ServerConnectionStatus::connected),
                 dataOf(ConnectivityKind::wifi, ServerConnectionStatus::connected, someConnectionData()),
                 refused,
                 refused.copyWith([](DeviceConnectionData::Fields &f) {
                     // Still refused, only the status changes, so the reason stays the same and no
                     // line is logged.
                     f.serverConnectionStatus = ServerConnectionStatus::connecting;
                 }),
                 dataOf(ConnectivityKind::none, ServerConnectionStatus::waitingToRetry),
             })
            t.repository->records.add(record);

        QStringList lines = log.messages();
        lines.removeIf(
            [](const QString &line) { return !line.startsWith(QLatin1String("General tab, why")); });
        QCOMPARE(
            lines,
            (QStringList{
                QStringLiteral("General tab, why offline: none"),
                QStringLiteral("General tab, why offline: generalScreen.whyOffline.waitingForDeviceStatus"),
                QStringLiteral("General tab, why offline: none"),
                QStringLiteral("General tab, why offline: generalScreen.whyOffline.serverRefused"),
                QStringLiteral("General tab, why offline: generalScreen.whyOffline.noNetwork"),
            }));
    }

    void closeCancelsTheSubscription() {
        BlocUnderTest t;
        // Added before the spy exists, so the spy counts only what happens after close.
        t.repository->records.add(dataOf(ConnectivityKind::wifi, ServerConnectionStatus::connecting));
        QSignalSpy updated(t.bloc.data(), &GeneralBloc::stateUpdated);
        QVERIFY(t.bloc->isObserving());
        t.bloc->close();
        QVERIFY(!t.repository->records.hasListener());
        QVERIFY(t.bloc->isClosed());
        QVERIFY(!t.bloc->isObserving());
        // Later records change nothing, and the bloc goes once idle.
        t.repository->records.add(dataOf(ConnectivityKind::wifi, ServerConnectionStatus::connected));
        QCOMPARE(updated.count(), 0);
        // The state still holds the record received before close.
        QCOMPARE(t.bloc->state().deviceConnectionData->serverConnectionStatus(),
                 ServerConnectionStatus::connecting);
        // close() posted a deferred delete; flushing it nulls the guarded pointer. BlocUnderTest's
        // destructor then skips its own close.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(t.bloc.isNull());
    }

    // The status area's icon reads the feed: signed in from the bloc's creation, then every shown view,
    // until the bloc is closed. A bloc not given the feed leaves it alone.
    void feedFollowsTheBlocUntilClosed() {
        ConnectionStatusFeed feed;
        QSignalSpy changed(&feed, &ConnectionStatusFeed::viewChanged);
        const auto connecting = dataOf(ConnectivityKind::wifi, ServerConnectionStatus::connecting);
        const auto connected =
            dataOf(ConnectivityKind::wifi, ServerConnectionStatus::connected, someConnectionData());
        {
            // A bloc built without the feed, fed and closed here, must leave the feed untouched.
            BlocUnderTest other;
            other.repository->records.add(connected);
            other.bloc->close();
        }
        QCOMPARE(changed.count(), 0);
        QVERIFY(!feed.signedIn());

        auto repository = std::make_shared<FakeConnectionRepository>();
        QPointer<GeneralBloc> bloc =
            new GeneralBloc(std::make_shared<ObserveConnectionDataUseCase>(repository), &feed);
        QVERIFY(feed.signedIn());
        QVERIFY(!feed.view().isValid());
        repository->records.add(connecting);
        // The feed carries exactly the bloc's view after each record.
        QCOMPARE(feed.view(), bloc->view());
        QCOMPARE(feed.view().statusKey(), QStringLiteral("generalScreen.connectingToTheServer"));
        repository->records.add(connected);
        QCOMPARE(feed.view(), bloc->view());
        QCOMPARE(feed.view().ip(), QVariant(QStringLiteral("203.0.113.7")));
        // Three changes: the sign-in and the two records.
        QCOMPARE(changed.count(), 3);

        // Closing signs out, clears the feed's view, and counts as one more change.
        bloc->close();
        QVERIFY(!feed.signedIn());
        QVERIFY(!feed.view().isValid());
        QCOMPARE(changed.count(), 4);
        // A second close, and records after the first, change nothing.
        bloc->close();
        repository->records.add(connecting);
        QCOMPARE(changed.count(), 4);
        QVERIFY(!feed.view().isValid());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(bloc.isNull());
    }

    // The home page's General bloc, as the page gets it, is the one that feeds the status area.
    void homePagesBlocFeedsTheStatusArea() {
        ConnectionStatusFeed feed;
        auto repository = std::make_shared<FakeConnectionRepository>();
        ServiceLocator locator;
        // ScreenBlocs resolves the use case from the locator, so this factory is what puts the
        // fake repository under the page's bloc.
        locator.registerFactory<ObserveConnectionDataUseCase>(
            [repository] { return std::make_shared<ObserveConnectionDataUseCase>(repository); });
        // ScreenBlocs is given the feed and passes it to the General bloc it creates, which signs
        // in.
        ScreenBlocs screens(locator, &feed);
        QPointer<GeneralBloc> bloc = screens.generalBloc();
        QVERIFY(bloc);
        QVERIFY(feed.signedIn());
        // No network while waiting to retry still shows the "no internet" key.
        repository->records.add(dataOf(ConnectivityKind::none, ServerConnectionStatus::waitingToRetry));
        QCOMPARE(feed.view().statusKey(), QStringLiteral("generalScreen.internetConnectionNone"));
        bloc->close();
        QVERIFY(!feed.signedIn());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(bloc.isNull());
    }
};

// A QCoreApplication is needed so the tests can flush posted DeferredDelete events.
QTEST_GUILESS_MAIN(TestGeneralBloc)
#include "tst_general_bloc.moc"
