/*
 * Tests DeviceListModel, which exposes each Device as a DeviceRow under a single "item" role.
 * QAbstractItemModelTester checks the model's contract while rows are set. The cases cover marking
 * the row of this computer by serial number, empty answers for bad indexes and roles, and which
 * signals setDevices emits.
 */
#include "features/my_devices/device_list_model.h"
#include "features/my_devices/device_row.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>

using namespace corvane;
using namespace Qt::StringLiterals;

namespace {

// Builds count devices numbered from 1: ids, names and serials carry the number. Odd indexes run
// Windows and even ones macOS, and only the first is the default. For example, i = 1 gives "Device
// 2", "SN-2", Windows.
QList<Device> devices(int count) {
    QList<Device> result;
    result.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QString n = QString::number(i + 1);
        result.append(Device({.id = i + 1,
                              .name = u"Device "_s + n,
                              .serialNumber = u"SN-"_s + n,
                              .udid = std::nullopt,
                              .model = u"Model "_s + n,
                              .system = i % 2 ? OperatingSystem::windows : OperatingSystem::macos,
                              .addedDate = Timestamp::fromIso8601OrThrow(u"2023-12-31T23:30:00Z"_s),
                              .lastUpdated = Timestamp::fromIso8601OrThrow(u"2024-02-01T09:05:00Z"_s),
                              .isDefault = i == 0}));
    }
    return result;
}

DeviceRow rowAt(const DeviceListModel &model, int row) {
    // Reads a row through the item role and unwraps the DeviceRow it carries.
    return model.data(model.index(row), DeviceListModel::ItemRole).value<DeviceRow>();
}

} // namespace

class TestDeviceListModel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Views find a row's value by the role name "item", as AppTable reads it.
    void rowsGiveTheirDeviceRowAsItem() {
        DeviceListModel model;
        // The tester checks the model on every change and reports breaches as test failures.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        const QList<Device> list = devices(3000);
        model.setDevices(list);

        QCOMPARE(model.roleNames(), (QHash<int, QByteArray>{{DeviceListModel::ItemRole, "item"}}));
        QCOMPARE(model.rowCount(), 3000);
        QCOMPARE(model.count(), 3000);
        for (int row : {0, 1, 1499, 2999}) {
            const QVariant value = model.data(model.index(row), DeviceListModel::ItemRole);
            QCOMPARE(value.metaType(), QMetaType::fromType<DeviceRow>());
            QCOMPARE(value.value<DeviceRow>(), DeviceRow(list.at(row)));
        }
        QCOMPARE(rowAt(model, 2999).name(), u"Device 3000"_s);
        // The row formats its last-updated timestamp as time, two spaces, then day.month.year.
        QCOMPARE(rowAt(model, 2999).lastUpdated(), u"09:05  01.02.2024"_s);
        // Row 1 is i = 1, an odd index, so Windows.
        QCOMPARE(rowAt(model, 1).system(), u"windows"_s);
        QCOMPARE(rowAt(model, 1).systemIcon(), u"assets/visual/icons/windows_icon.svg"_s);
    }

    // This computer's row is marked as soon as its serial number is known, and only that row; the
    // views hear of it as a change of the rows, not a new list.
    void thisComputersRowIsMarked() {
        DeviceListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setDevices(devices(4));
        QVERIFY(!rowAt(model, 2).isThisComputer());
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        // The lower-case "sn-3" still marks the row with serial "SN-3", at index 2. Only a
        // dataChanged is emitted, with no reset.
        model.setThisComputerSerialNumber(u"sn-3"_s);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(reset.size(), 0);
        for (int row = 0; row < 4; ++row)
            QCOMPARE(rowAt(model, row).isThisComputer(), row == 2);
        // Setting the same serial again emits nothing.
        model.setThisComputerSerialNumber(u"sn-3"_s);
        QCOMPARE(changed.size(), 1);
        // A new list keeps the mark on the row that carries it.
        QList<Device> reordered = devices(4);
        // Reversed, the four serials read SN-4, SN-3, SN-2, SN-1, so the mark must move to index
        // 1.
        std::reverse(reordered.begin(), reordered.end());
        model.setDevices(reordered);
        QVERIFY(rowAt(model, 1).isThisComputer());
        QVERIFY(!rowAt(model, 2).isThisComputer());
    }

    void nothingOutsideTheRowsOrTheRole_data() {
        QTest::addColumn<int>("row"); // -1: no index at all
        QTest::addColumn<int>("role");
        QTest::addColumn<int>("rowsNow");
        QTest::newRow("display role") << 0 << int(Qt::DisplayRole) << 3;
        QTest::newRow("unknown role") << 0 << int(DeviceListModel::ItemRole) + 1 << 3;
        QTest::newRow("no index") << -1 << int(DeviceListModel::ItemRole) << 3;
        // An index kept from before the list got shorter.
        QTest::newRow("row of an older, longer list") << 2 << int(DeviceListModel::ItemRole) << 1;
    }
    void nothingOutsideTheRowsOrTheRole() {
        QFETCH(int, row);
        QFETCH(int, role);
        QFETCH(int, rowsNow);
        DeviceListModel model;
        model.setDevices(devices(3));
        // Taken before the second setDevices so that the index can be stale.
        const QModelIndex index = row < 0 ? QModelIndex() : model.index(row);
        model.setDevices(devices(rowsNow));
        QVERIFY(!model.data(index, role).isValid());
        // A flat list: any valid parent index has no children.
        QCOMPARE(model.rowCount(model.index(0)), 0);
    }

    // A new list resets the rows once; the count is announced only when it changes; the very list
    // already shown (a refresh's loading state carries it on) changes nothing.
    void newListsResetTheRows_data() {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        QTest::addColumn<bool>("sameList");
        QTest::addColumn<int>("resets");
        QTest::addColumn<int>("countChanges");
        // Columns: first length, second length, whether the very same list is passed again, the
        // expected resets, and the expected count notifications.
        QTest::newRow("longer") << 3 << 3000 << false << 1 << 1;
        QTest::newRow("emptied") << 3 << 0 << false << 1 << 1;
        QTest::newRow("as long, other devices") << 3 << 3 << false << 1 << 0;
        QTest::newRow("the same list again") << 3 << 3 << true << 0 << 0;
    }
    void newListsResetTheRows() {
        QFETCH(int, first);
        QFETCH(int, second);
        QFETCH(bool, sameList);
        QFETCH(int, resets);
        QFETCH(int, countChanges);
        DeviceListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        const QList<Device> shown = devices(first);
        model.setDevices(shown);
        QSignalSpy resetSpy(&model, &QAbstractItemModel::modelReset);
        QSignalSpy countSpy(&model, &DeviceListModel::countChanged);

        QList<Device> next = sameList ? shown : devices(second);
        // devices(3) would equal the shown list; reversing it makes different contents of the same
        // length.
        if (!sameList && second == first)
            std::reverse(next.begin(), next.end());
        model.setDevices(next);
        QCOMPARE(resetSpy.count(), resets);
        QCOMPARE(countSpy.count(), countChanges);
        QCOMPARE(model.rowCount(), second);
        // An emptied list has no first row to compare.
        if (second > 0)
            QCOMPARE(rowAt(model, 0), DeviceRow(next.constFirst()));
    }
};

QTEST_GUILESS_MAIN(TestDeviceListModel)
#include "tst_device_list_model.moc"
