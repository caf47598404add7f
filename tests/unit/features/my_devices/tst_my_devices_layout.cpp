/*
 * Checks the plain helpers of MyDevicesLayout, and DeviceRow's icon, with data-driven rows. It
 * covers which page the tab shows for a loading flag, an error flag and a device count; how tall
 * the device card is for a count and the room available; which icon stands for each operating
 * system; and whether a row's serial number matches this computer's. Each helper is called with a
 * row's values and compared with the expected one; no bloc or view is involved, so the test runs
 * without a GUI.
 */
#include "features/my_devices/device_row.h"
#include "features/my_devices/my_devices_layout.h"

#include <QTest>

using namespace corvane;
using namespace Qt::StringLiterals;

// Lets OperatingSystem be a column of a QTest data table.
Q_DECLARE_METATYPE(corvane::OperatingSystem)

class TestMyDevicesLayout : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void pageFor_data() {
        QTest::addColumn<bool>("isLoading");
        QTest::addColumn<bool>("hasError");
        QTest::addColumn<int>("devices");
        QTest::addColumn<int>("page");
        QTest::newRow("loading") << true << false << 0 << int(MyDevicesLayout::Loader);
        // A refresh from the error page keeps the error flag: the loader still wins.
        QTest::newRow("loading after an error") << true << true << 0 << int(MyDevicesLayout::Loader);
        // The rows show the order of priority: loading wins over an error and over a list, and an
        // error wins over a list. Only with neither flag does the count choose Content or Empty.
        QTest::newRow("loading with a list") << true << false << 3 << int(MyDevicesLayout::Loader);
        QTest::newRow("error") << false << true << 0 << int(MyDevicesLayout::Error);
        QTest::newRow("error wins over a list") << false << true << 2 << int(MyDevicesLayout::Error);
        QTest::newRow("one device") << false << false << 1 << int(MyDevicesLayout::Content);
        QTest::newRow("no device") << false << false << 0 << int(MyDevicesLayout::Empty);
    }
    void pageFor() {
        QFETCH(bool, isLoading);
        QFETCH(bool, hasError);
        QFETCH(int, devices);
        QFETCH(int, page);
        // The enum is compared as int because the table stores ints.
        QCOMPARE(int(MyDevicesLayout::pageFor(isLoading, hasError, devices)), page);
    }

    void cardHeight_data() {
        QTest::addColumn<int>("devices");
        QTest::addColumn<double>("available");
        QTest::addColumn<double>("height");
        // The expected values fit a header of 60 plus 60 per device: 1 gives 120, 3 gives 240 and
        // 9 gives 600. The result is capped at the available height, as 30 devices in 528 shows,
        // and falls no lower than 0.
        QTest::newRow("three devices, room to spare") << 3 << 600.0 << 240.0;
        QTest::newRow("one device") << 1 << 600.0 << 120.0;
        QTest::newRow("exactly fits") << 9 << 600.0 << 600.0;
        QTest::newRow("more than fit: the page's height") << 30 << 528.0 << 528.0;
        QTest::newRow("no device: the header alone") << 0 << 600.0 << 60.0;
        QTest::newRow("no room") << 3 << -20.0 << 0.0;
    }
    void cardHeight() {
        QFETCH(int, devices);
        QFETCH(double, available);
        QFETCH(double, height);
        QCOMPARE(MyDevicesLayout::cardHeight(devices, available), height);
    }

    void systemIcon_data() {
        QTest::addColumn<OperatingSystem>("system");
        QTest::addColumn<QString>("icon");
        // Only macOS, Windows and Linux have their own icons; every other system, unknown
        // included, gets the generic computer icon.
        const QString computer = u"assets/visual/icons/computer.svg"_s;
        QTest::newRow("macos") << OperatingSystem::macos << u"assets/visual/icons/macos_icon.svg"_s;
        QTest::newRow("windows") << OperatingSystem::windows << u"assets/visual/icons/windows_icon.svg"_s;
        QTest::newRow("linux") << OperatingSystem::linux << u"assets/visual/icons/linux_icon.svg"_s;
        QTest::newRow("ios") << OperatingSystem::ios << computer;
        QTest::newRow("android") << OperatingSystem::android << computer;
        QTest::newRow("web") << OperatingSystem::web << computer;
        QTest::newRow("unknown") << OperatingSystem::unknown << computer;
    }
    void systemIcon() {
        QFETCH(OperatingSystem, system);
        QFETCH(QString, icon);
        QCOMPARE(MyDevicesLayout::systemIcon(system), icon);
        // The views take it from the row.
        const Device device({.id = 1,
                             .name = u"Device"_s,
                             .serialNumber = u"SN-1"_s,
                             .udid = std::nullopt,
                             .model = u"Model"_s,
                             .system = system,
                             .addedDate = Timestamp::fromIso8601OrThrow(u"2023-12-31T23:30:00Z"_s),
                             .lastUpdated = Timestamp::fromIso8601OrThrow(u"2024-02-01T09:05:00Z"_s),
                             .isDefault = false});
        // The row must give the same icon as the layout helper for each system.
        QCOMPARE(DeviceRow(device).systemIcon(), icon);
    }

    void isThisComputer_data() {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("mine");
        QTest::addColumn<bool>("marked");
        // Matching ignores letter case and blanks around the row's serial number. A prefix is not
        // a match, and a null or blank value on either side never matches.
        QTest::newRow("same") << u"C02XK1ABJG5H"_s << u"C02XK1ABJG5H"_s << true;
        QTest::newRow("letter case") << u"c02xk1abjg5h"_s << u"C02XK1ABJG5H"_s << true;
        // This computer's is trimmed once, where it is read; the rows' as they come.
        QTest::newRow("blanks around") << u" C02XK1ABJG5H\n"_s << u"C02XK1ABJG5H"_s << true;
        QTest::newRow("another computer") << u"C02XK1ABJG5J"_s << u"C02XK1ABJG5H"_s << false;
        QTest::newRow("a part only") << u"C02XK1"_s << u"C02XK1ABJG5H"_s << false;
        QTest::newRow("unknown here") << u"C02XK1ABJG5H"_s << QString() << false;
        QTest::newRow("row without one") << QString() << u"C02XK1ABJG5H"_s << false;
        QTest::newRow("both blank") << u" "_s << u""_s << false;
    }
    void isThisComputer() {
        QFETCH(QString, row);
        QFETCH(QString, mine);
        // QTEST compares the result with the row's "marked" column.
        QTEST(MyDevicesLayout::isThisComputer(row, mine), "marked");
    }
};

QTEST_GUILESS_MAIN(TestMyDevicesLayout)
#include "tst_my_devices_layout.moc"
