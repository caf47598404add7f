#include "core/services/date_time_service.h"
#include "features/my_devices/device_row.h"

#include <QTest>
#include <QTimeZone>

using namespace corvane;
using namespace Qt::StringLiterals;

// CTest runs this suite once per time zone (TZ): whatever the computer's zone, dates are written in UTC.
class TestDateFormats : public QObject {
    Q_OBJECT

    static QDateTime utc(const char *iso) {
        return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs).toUTC();
    }

private Q_SLOTS:
    void initTestCase() {
        // Shows in the log which zone this run covers, and that the zone is not ignored.
        const QDateTime instant = utc("2023-12-31T23:30:00Z");
        qInfo("TZ=%s, local offset at the first case: %d s", qgetenv("TZ").constData(),
              instant.toLocalTime().offsetFromUtc());
    }

    void patterns() {
        QCOMPARE(DateTimeService::dayFormat().pattern(), u"dd.MM.yyyy"_s);
        QCOMPARE(DateTimeService::timeAndDayFormat().pattern(), u"HH:mm  dd.MM.yyyy"_s);
        // Shared: made once.
        QCOMPARE(&DateTimeService::dayFormat(), &DateTimeService::dayFormat());
    }

    // The same instant, however the date-time holds it, is written as UTC wall time.
    void writesUtcWallTime_data() {
        QTest::addColumn<QDateTime>("dateTime");
        QTest::addColumn<bool>("withTime");
        QTest::addColumn<QString>("expected");
        const QDateTime lateNewYearsEve = utc("2023-12-31T23:30:00Z");
        const QDateTime februaryMorning = utc("2024-02-01T09:05:00Z");
        QTest::newRow("added, UTC") << lateNewYearsEve << false << u"31.12.2023"_s;
        QTest::newRow("added, local time") << lateNewYearsEve.toLocalTime() << false << u"31.12.2023"_s;
        QTest::newRow("added, +14:00")
            << lateNewYearsEve.toOffsetFromUtc(14 * 3600) << false << u"31.12.2023"_s;
        QTest::newRow("updated, UTC") << februaryMorning << true << u"09:05  01.02.2024"_s;
        QTest::newRow("updated, local time")
            << februaryMorning.toLocalTime() << true << u"09:05  01.02.2024"_s;
        QTest::newRow("updated, -08:00")
            << februaryMorning.toOffsetFromUtc(-8 * 3600) << true << u"09:05  01.02.2024"_s;
        QTest::newRow("midnight") << utc("2024-02-29T00:00:00Z") << true << u"00:00  29.02.2024"_s;
        // Seconds are cut, never rounded up into the next minute or day.
        QTest::newRow("last second of the year")
            << utc("2023-12-31T23:59:59.999Z") << true << u"23:59  31.12.2023"_s;
        QTest::newRow("afternoon, 24-hour clock")
            << utc("2024-03-02T14:40:10Z") << true << u"14:40  02.03.2024"_s;
        QTest::newRow("invalid") << QDateTime() << true << QString();
    }
    void writesUtcWallTime() {
        QFETCH(QDateTime, dateTime);
        QFETCH(bool, withTime);
        QFETCH(QString, expected);
        const DateFormat &format =
            withTime ? DateTimeService::timeAndDayFormat() : DateTimeService::dayFormat();
        QCOMPARE(format.format(dateTime), expected);
    }

    // What the table shows of a device: the instants as the backend delivered them, in UTC.
    void deviceRowShowsBothDates() {
        const Device device({.id = 101,
                             .name = u"Mira's MacBook Pro"_s,
                             .serialNumber = u"C02DV1MK0001"_s,
                             .udid = std::nullopt,
                             .model = u"MacBookPro18,3"_s,
                             .system = OperatingSystem::macos,
                             .addedDate = Timestamp::fromIso8601OrThrow(u"2023-12-31T23:30:00Z"_s),
                             .lastUpdated = Timestamp::fromIso8601OrThrow(u"2024-02-01T09:05:00Z"_s),
                             .isDefault = true});
        const DeviceRow row(device);
        QCOMPARE(row.addedDate(), u"31.12.2023"_s);
        QCOMPARE(row.lastUpdated(), u"09:05  01.02.2024"_s);
        QCOMPARE(row.name(), u"Mira's MacBook Pro"_s);
        QCOMPARE(row.model(), u"MacBookPro18,3"_s);
        QCOMPARE(row.serialNumber(), u"C02DV1MK0001"_s);
        QCOMPARE(row.system(), u"macos"_s);
    }
};

QTEST_GUILESS_MAIN(TestDateFormats)
#include "tst_date_formats.moc"
