/*
 * Checks that the device mappers carry core values over to their backend counterparts. Each core
 * operating system must become the backend value whose enum name matches both the expected value
 * and the core one. A device record must keep every field, whether its udid is a hardware
 * identifier or empty.
 */
#include "data/device_info/device_info_mapper.h"
#include "data/device_info/operating_system_mapper.h"

#include <QTest>

using namespace corvane;
namespace wire = corvane::backend::devices;

// These declarations let QTest::addColumn and QFETCH hold both enum types in data rows.
Q_DECLARE_METATYPE(corvane::OperatingSystem)
Q_DECLARE_METATYPE(corvane::backend::devices::OperatingSystem)

class TestDeviceMappers : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // There is one row per operating system value, unknown included, so a value left out of the
    // mapper shows up as a failing row.
    void operatingSystemKeepsItsName_data() {
        QTest::addColumn<OperatingSystem>("core");
        QTest::addColumn<wire::OperatingSystem>("expected");
        QTest::newRow("macos") << OperatingSystem::macos << wire::OperatingSystem::macos;
        QTest::newRow("windows") << OperatingSystem::windows << wire::OperatingSystem::windows;
        QTest::newRow("linux") << OperatingSystem::linux << wire::OperatingSystem::linux;
        QTest::newRow("ios") << OperatingSystem::ios << wire::OperatingSystem::ios;
        QTest::newRow("android") << OperatingSystem::android << wire::OperatingSystem::android;
        QTest::newRow("web") << OperatingSystem::web << wire::OperatingSystem::web;
        QTest::newRow("unknown") << OperatingSystem::unknown << wire::OperatingSystem::unknown;
    }
    void operatingSystemKeepsItsName() {
        QFETCH(OperatingSystem, core);
        QFETCH(wire::OperatingSystem, expected);
        // The results are compared by enumerator name rather than by number, so the check passes
        // even when the two enums number their values differently.
        const wire::OperatingSystem mapped = OperatingSystemMapper::toEntity(core);
        QCOMPARE(enumValueName(mapped), enumValueName(expected));
        // This second comparison ties the mapped name to the core name itself, so an expected
        // column that was wrongly filled in cannot hide a mismatch.
        QCOMPARE(enumValueName(mapped), enumValueName(core));
    }

    void deviceInfoCopiesEveryField_data() {
        QTest::addColumn<QString>("udid");
        QTest::newRow("hardware UUID") << QStringLiteral("6F1C2A84-3B7E-4D0A-9C55-1E2F3A4B5C01");
        // The empty row checks that an empty udid still reaches the backend record and its JSON
        // unchanged.
        QTest::newRow("no UUID") << QString(QLatin1String(""));
    }
    void deviceInfoCopiesEveryField() {
        QFETCH(QString, udid);
        const DeviceInfo core({.serialNumber = QStringLiteral("C02DV1MK0001"),
                               .udid = udid,
                               .model = QStringLiteral("MacBookPro18,3"),
                               .name = QStringLiteral("Mira's MacBook Pro"),
                               .system = OperatingSystem::macos});
        // The expected value is written out in full rather than built from core, so a field the
        // mapper drops or swaps makes the comparison differ.
        const wire::DeviceInfo mapped = DeviceInfoMapper::toEntity(core);
        QCOMPARE(mapped, wire::DeviceInfo({.serialNumber = QStringLiteral("C02DV1MK0001"),
                                           .udid = udid,
                                           .model = QStringLiteral("MacBookPro18,3"),
                                           .name = QStringLiteral("Mira's MacBook Pro"),
                                           .system = wire::OperatingSystem::macos}));
        // What the backend receives: an empty udid is sent as an empty text, not left out or null.
        QCOMPARE(QString::fromStdString(mapped.toJson().at("udid").get<std::string>()), udid);
    }
};

QTEST_GUILESS_MAIN(TestDeviceMappers)
#include "tst_device_mappers.moc"
