/*
 * Drives MyDevicesBloc through its fetch of the device list with a fake use case whose answer is
 * held behind a Gate until the test opens it, so each test can look at the state both before and
 * after the fetch ends. A test builds a setup, makes the bloc, opens the gate and waits until the
 * bloc reports no running handlers. It then checks the state, the list model's rows, the page the
 * layout picks and the pop-ups the fixture recorded. A second fake with its own gate answers this
 * computer's serial number beside the list. Every test ends by closing the bloc and waiting until
 * it is gone.
 */
#include "core/exceptions/app_exception.h"
#include "features/my_devices/device_row.h"
#include "features/my_devices/my_devices_bloc.h"
#include "features/my_devices/my_devices_helper.h"
#include "features/my_devices/my_devices_layout.h"
#include "gate.h"
#include "screen_fixture.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <stdexcept>

using namespace corvane;
using namespace Qt::StringLiterals;
using corvane::testing::FakeUseCase;
using corvane::testing::Gate;
using corvane::testing::ScreenFixture;

namespace {

// Serial number and model are derived from the id, so id 3 gives "SN-3" and "Model 3". The dates
// are fixed, so the devices differ only by id, name and system.
Device device(qint64 id, const QString &name, OperatingSystem system) {
    return Device({.id = id,
                   .name = name,
                   .serialNumber = u"SN-"_s + QString::number(id),
                   .udid = std::nullopt,
                   .model = u"Model "_s + QString::number(id),
                   .system = system,
                   .addedDate = Timestamp::fromIso8601OrThrow(u"2023-12-31T23:30:00Z"_s),
                   .lastUpdated = Timestamp::fromIso8601OrThrow(u"2024-02-01T09:05:00Z"_s),
                   .isDefault = false});
}

// The ids run 3, 1, 2 and the names are not alphabetical, so the order that is shown can only be
// the backend's and not any sorting.
const QList<Device> kThree{device(3, u"Zed"_s, OperatingSystem::linux),
                           device(1, u"Ann's Mac"_s, OperatingSystem::macos),
                           device(2, u"Bench"_s, OperatingSystem::windows)};

struct DevicesSetup {
    ScreenFixture f;
    Gate backend;
    // Members are initialised in declaration order, so `backend` already exists when this lambda
    // takes its address. The fake keeps that raw pointer, which stays valid while the setup lives.
    std::shared_ptr<FakeUseCase<QList<Device>>> useCase = [this] {
        auto fake = std::make_shared<FakeUseCase<QList<Device>>>();
        fake->gate = &backend;
        return fake;
    }();

    // Returns a raw pointer that the tests hand to closeAndWaitGone rather than delete.
    MyDevicesBloc *make() { return new MyDevicesBloc(useCase, f.router); }
};

// The host's answer for this computer's serial number, held until `host` opens.
struct SerialSetup : DevicesSetup {
    Gate host;
    // Declared after `host`, so the gate's address is already there when the fake is made.
    std::shared_ptr<FakeUseCase<std::optional<QString>>> serial = [this] {
        auto fake = std::make_shared<FakeUseCase<std::optional<QString>>>();
        fake->gate = &host;
        return fake;
    }();

    // Only this maker passes the serial use case; make() leaves it out.
    MyDevicesBloc *makeWithSerial() { return new MyDevicesBloc(useCase, f.router, serial); }
};

// True once the bloc reports no running handlers within two seconds. False on timeout, which fails
// the QVERIFY around the call.
bool handled(MyDevicesBloc *bloc) {
    return QTest::qWaitFor([bloc] { return bloc->runningHandlers() == 0; }, 2000);
}

// Reads a row through the model's ItemRole, as a view would, not from the bloc's state.
DeviceRow shownRow(const MyDevicesBloc *bloc, int row) {
    const DeviceListModel &model = *bloc->devices();
    return model.data(model.index(row), DeviceListModel::ItemRole).value<DeviceRow>();
}

QStringList shownNames(const MyDevicesBloc *bloc) {
    QStringList names;
    for (int row = 0; row < bloc->devices()->rowCount(); ++row)
        names.append(shownRow(bloc, row).name());
    return names;
}

// Turns a label from a data table into a function that throws. Any other label, such as "int",
// gets a function that throws a plain int, which is no exception class at all.
std::function<void()> raiser(const QString &kind) {
    if (kind == "app"_L1)
        return [] {
            throw AppException(u"The backend is busy"_s);
        };
    if (kind == "app subclass"_L1)
        return [] {
            throw InternalServerErrorException(u"Database unavailable"_s);
        };
    if (kind == "app with empty message"_L1)
        return [] {
            throw AppException(QString());
        };
    if (kind == "app without message"_L1)
        return [] {
            throw AppException();
        };
    if (kind == "plain"_L1)
        return [] {
            throw std::runtime_error("socket closed");
        };
    return [] {
        throw 42;
    };
}

} // namespace

class TestMyDevicesBloc : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The fetch starts in the constructor: started is already 1 before any event loop runs, and
    // the bloc is loading with no rows and no error.
    void startsLoadingAndFetchesAtOnce() {
        DevicesSetup s;
        auto *bloc = s.make();
        QCOMPARE(s.useCase->started, 1);
        QVERIFY(bloc->isLoading());
        QVERIFY(!bloc->hasError());
        QCOMPARE(bloc->devices()->rowCount(), 0);
        // The gate is opened before closing, so the held fetch can finish and the bloc can go.
        s.backend.open();
        QVERIFY(handled(bloc));
        QVERIFY(testing::closeAndWaitGone(bloc));
    }

    void successShowsTheDevicesInTheBackendsOrder() {
        DevicesSetup s;
        s.useCase->answer = kThree;
        auto *bloc = s.make();
        QSignalSpy updates(bloc, &MyDevicesBloc::stateUpdated);

        s.backend.open();
        QVERIFY(handled(bloc));
        // The spy is attached after construction, so only the state the fetch ends in is counted:
        // one update.
        QCOMPARE(updates.count(), 1);
        QVERIFY(!bloc->isLoading());
        QVERIFY(!bloc->hasError());
        QCOMPARE(bloc->state().devices, kThree);
        QCOMPARE(shownNames(bloc), (QStringList{u"Zed"_s, u"Ann's Mac"_s, u"Bench"_s}));
        // Row 1 is the second device in backend order; its system is shown as the lowercase name
        // of the enum value.
        QCOMPARE(shownRow(bloc, 1).system(), u"macos"_s);
        QCOMPARE(MyDevicesLayout::pageFor(bloc->isLoading(), bloc->hasError(), bloc->devices()->count()),
                 MyDevicesLayout::Content);
        QCOMPARE(s.f.popups.count(), 0);
        QVERIFY(testing::closeAndWaitGone(bloc));
    }

    void thisComputersSerialNumber_data() {
        QTest::addColumn<QString>("answer"); // null: none known
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QString>("shown");
        QTest::newRow("read") << u"C02XK1ABJG5H"_s << false << u"C02XK1ABJG5H"_s;
        // Blanks around the host's answer are trimmed. An all-blank answer shows nothing, as do no
        // answer and a failed read.
        QTest::newRow("blanks around") << u" C02XK1ABJG5H "_s << false << u"C02XK1ABJG5H"_s;
        QTest::newRow("blank") << u"  "_s << false << QString();
        QTest::newRow("none known") << QString() << false << QString();
        QTest::newRow("reading fails") << u"C02XK1ABJG5H"_s << true << QString();
    }
    // Read beside the list: the list does not wait for it, and a failure shows nothing.
    void thisComputersSerialNumber() {
        QFETCH(QString, answer);
        QFETCH(bool, fails);
        QFETCH(QString, shown);
        SerialSetup s;
        s.useCase->answer = kThree;
        // A null QString in the table stands for the host knowing no serial number, as opposed to
        // an empty one.
        s.serial->answer = answer.isNull() ? std::nullopt : std::optional<QString>(answer);
        if (fails)
            s.serial->raise = raiser(u"plain"_s);
        auto *bloc = s.makeWithSerial();
        QSignalSpy updates(bloc, &MyDevicesBloc::stateUpdated);
        QSignalSpy marked(bloc, &MyDevicesBloc::thisComputerChanged);
        // The serial number is asked for at construction, beside the list.
        QCOMPARE(s.serial->started, 1);

        s.backend.open();
        QVERIFY(handled(bloc));
        QCOMPARE(updates.count(), 1);
        QCOMPARE(bloc->devices()->rowCount(), 3);
        // The list has arrived while the host's gate is still closed, which shows the list does
        // not wait for the serial number.
        QVERIFY(bloc->thisComputerSerialNumber().isEmpty());

        s.host.open();
        testing::settle();
        QCOMPARE(bloc->thisComputerSerialNumber(), shown);
        // thisComputerChanged fires only when there is a serial number to show; blank, unknown and
        // failed reads stay silent.
        QCOMPARE(marked.count(), shown.isEmpty() ? 0 : 1);
        // The serial number comes by its own signal and adds no stateUpdated.
        QCOMPARE(updates.count(), 1);
        QCOMPARE(s.f.popups.count(), 0);
        // Asked once per bloc, not again on a refresh.
        MyDevicesHelper::refresh(*bloc);
        testing::settle();
        s.backend.open();
        QVERIFY(handled(bloc));
        // After the refresh the list has been fetched twice, but the serial number only once.
        QCOMPARE(s.useCase->started, 2);
        QCOMPARE(s.serial->started, 1);
        QCOMPARE(bloc->thisComputerSerialNumber(), shown);
        QVERIFY(testing::closeAndWaitGone(bloc));
    }

    // The host answers after the tab has gone: nothing is touched.
    void serialNumberAfterTheTabWent() {
        SerialSetup s;
        s.serial->answer = u"C02XK1ABJG5H"_s;
        auto *bloc = s.makeWithSerial();
        s.backend.open();
        QVERIFY(handled(bloc));
        // The QPointer becomes null once the bloc is deleted, which closeAndWaitGone waits for.
        QPointer<MyDevicesBloc> watched(bloc);
        QVERIFY(testing::closeAndWaitGone(bloc));
        QVERIFY(!watched);
        // The host answers only after the bloc is deleted.
        s.host.open();
        testing::settle();
        // finished reaching 1 shows that the serial fetch ran to its end after the bloc had gone.
        QCOMPARE(s.serial->finished, 1);
    }

    void emptyAnswerIsTheEmptyPageNotAnError() {
        DevicesSetup s;
        auto *bloc = s.make();
        s.backend.open();
        QVERIFY(handled(bloc));
        QVERIFY(!bloc->isLoading());
        QVERIFY(!bloc->hasError());
        QCOMPARE(bloc->devices()->rowCount(), 0);
        // Nothing is answered, and the bloc ends with no rows and no error, so the layout picks
        // Empty rather than Error.
        QCOMPARE(MyDevicesLayout::pageFor(bloc->isLoading(), bloc->hasError(), 0), MyDevicesLayout::Empty);
        QCOMPARE(s.f.popups.count(), 0);
        QVERIFY(testing::closeAndWaitGone(bloc));
    }

    void failureShowsTheErrorPageAndOnePopup_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("hasMessage");
        QTest::addColumn<QString>("message");
        QTest::newRow("app exception") << u"app"_s << true << u"The backend is busy"_s;
        QTest::newRow("app exception subclass") << u"app subclass"_s << true << u"Database unavailable"_s;
        // An empty message is still the exception's own text, not the default one.
        QTest::newRow("app exception, empty message") << u"app with empty message"_s << true << QString();
        // A default-constructed AppException has no message. One made from a null QString (the row
        // above) still has one, so hasMessage tells the two apart.
        QTest::newRow("app exception without message") << u"app without message"_s << false << QString();
        // Failures that are not AppException, whether std exceptions or not, still raise the error
        // pop-up, but it has no message.
        QTest::newRow("std exception") << u"plain"_s << false << QString();
        QTest::newRow("not an exception class") << u"int"_s << false << QString();
    }
    void failureShowsTheErrorPageAndOnePopup() {
        QFETCH(QString, kind);
        QFETCH(bool, hasMessage);
        QFETCH(QString, message);
        DevicesSetup s;
        s.useCase->answer = kThree; // never delivered: the fetch fails
        s.useCase->raise = raiser(kind);
        auto *bloc = s.make();

        s.backend.open();
        QVERIFY(handled(bloc));
        QVERIFY(!bloc->isLoading());
        QVERIFY(bloc->hasError());
        QCOMPARE(bloc->devices()->rowCount(), 0);
        // Exactly one pop-up per failed fetch.
        QCOMPARE(s.f.popups.count(), 1);
        const auto popup = s.f.popupAt(0);
        QVERIFY(popup.isValid());
        QCOMPARE(popup.title(), u"popupNotification.title.error"_s);
        QCOMPARE(popup.icon(), u"assets/visual/icons/error_icon.svg"_s);
        QCOMPARE(popup.hasMessage(), hasMessage);
        QCOMPARE(popup.message(), message);
        // Nothing is retried without the user.
        testing::settle();
        QCOMPARE(s.useCase->started, 1);
        QVERIFY(testing::closeAndWaitGone(bloc));
    }

    void refreshFromTheErrorPageKeepsTheErrorUntilTheFetchEnds_data() {
        QTest::addColumn<bool>("secondFails");
        QTest::newRow("then succeeds") << false;
        QTest::newRow("fails again") << true;
    }
    void refreshFromTheErrorPageKeepsTheErrorUntilTheFetchEnds() {
        QFETCH(bool, secondFails);
        DevicesSetup s;
        s.useCase->raise = raiser(u"app"_s);
        auto *bloc = s.make();
        s.backend.open();
        QVERIFY(handled(bloc));
        QVERIFY(bloc->hasError());

        // An empty std::function clears the raiser, so in that row the second run answers kThree.
        s.useCase->raise = secondFails ? raiser(u"plain"_s) : std::function<void()>();
        s.useCase->answer = kThree;
        MyDevicesHelper::refresh(*bloc);
        // The loader shows at once; only the loading flag changed.
        QVERIFY(bloc->isLoading());
        QVERIFY(bloc->hasError());
        QCOMPARE(MyDevicesLayout::pageFor(bloc->isLoading(), bloc->hasError(), 0), MyDevicesLayout::Loader);
        testing::settle();
        QCOMPARE(s.useCase->started, 2);
        QVERIFY(bloc->hasError());

        s.backend.open();
        QVERIFY(handled(bloc));
        QVERIFY(!bloc->isLoading());
        // A second failure keeps the error and adds a second pop-up. A success clears the error
        // and shows all three rows, with the first pop-up still counted.
        QCOMPARE(bloc->hasError(), secondFails);
        QCOMPARE(bloc->devices()->rowCount(), secondFails ? 0 : 3);
        QCOMPARE(s.f.popups.count(), secondFails ? 2 : 1);
        QVERIFY(testing::closeAndWaitGone(bloc));
    }

    // Every state reaches the views, even one that brings back the same list: they end the loading on it.
    void refreshKeepsTheListUntilTheNewOneArrives() {
        DevicesSetup s;
        s.useCase->answer = kThree;
        auto *bloc = s.make();
        s.backend.open();
        QVERIFY(handled(bloc));
        QSignalSpy updates(bloc, &MyDevicesBloc::stateUpdated);
        // Counting model resets tells a rebuild of the rows apart from a mere state change.
        QSignalSpy resets(bloc->devices(), &DeviceListModel::modelReset);

        // As the tab's pages ask for it.
        bloc->refresh();
        // refresh() emits the loading state at once, before the gate opens.
        QCOMPARE(updates.count(), 1);
        QVERIFY(bloc->isLoading());
        QCOMPARE(bloc->state().devices, kThree);
        // The rows are not rebuilt for the loading state.
        QCOMPARE(resets.count(), 0);
        QCOMPARE(shownNames(bloc), (QStringList{u"Zed"_s, u"Ann's Mac"_s, u"Bench"_s}));

        // QCoro's co_return moves even from a named member: the fake's answer is spent once given. A new
        // answer is a list of its own, as a decoded one is, even with the same devices.
        s.useCase->answer = QList<Device>(kThree.cbegin(), kThree.cend());
        s.backend.open();
        QVERIFY(handled(bloc));
        QCOMPARE(updates.count(), 2);
        QVERIFY(!bloc->isLoading());
        QCOMPARE(bloc->state().devices, kThree);
        // Exactly one reset, for the new list, even though its devices equal kThree.
        QCOMPARE(resets.count(), 1);
        QVERIFY(testing::closeAndWaitGone(bloc));
    }

    // The tab went while its list was fetched: the bloc outlives the fetch, then goes without a pop-up.
    void closingWhileFetchingShowsNothingLater() {
        DevicesSetup s;
        s.useCase->raise = raiser(u"app"_s);
        // Held by a QPointer because the bloc deletes itself; a raw pointer would dangle once it
        // has gone.
        QPointer<MyDevicesBloc> bloc = s.make();
        bloc->close();
        testing::settle();
        // Closing while the fetch is held does not delete the bloc yet.
        QVERIFY(!bloc.isNull());

        s.backend.open();
        // Opening the gate lets the failing fetch end, and only then does the bloc go.
        QVERIFY(QTest::qWaitFor([&bloc] { return bloc.isNull(); }, 2000));
        QCOMPARE(s.useCase->finished, 1);
        // The failure came after close, so no pop-up is shown.
        QCOMPARE(s.f.popups.count(), 0);
    }
};

QTEST_MAIN(TestMyDevicesBloc)
#include "tst_my_devices_bloc.moc"
