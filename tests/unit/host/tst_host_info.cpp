/*
 * Tests how the host's device facts are assembled. A table of Linux cases feeds
 * SystemHostInfoService::linuxFacts two kinds of input: a product-name file written to a temporary
 * folder, and stub sources for the host name, machine id and kernel release. The test then checks
 * the resulting computer name, model, GUID and OS release. A second test asks a real service
 * instance for this machine's facts through the await helper and, on Linux, matches them against
 * QSysInfo.
 */
#include "await.h"
#include "host/platform/system_host_info_service.h"

#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace corvane;
using corvane::host::SystemHostInfoService;

// Lets QTest table columns and QFETCH carry a std::optional<QByteArray>, where an empty optional
// means no product-name file is written at all.
Q_DECLARE_METATYPE(std::optional<QByteArray>)

class TestHostInfo : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void linuxFacts_data() {
        QTest::addColumn<std::optional<QByteArray>>("productName");
        QTest::addColumn<QByteArray>("machineId");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("guid");
        const QByteArray id("0b8e51d277a44c1f8e205d6c7b8a9f02");
        // The trailing newline read from the product-name file is expected to be trimmed from the
        // model.
        QTest::newRow("DMI product") << std::optional<QByteArray>("ThinkPad T14 Gen 3\n") << id
                                     << QStringLiteral("ThinkPad T14 Gen 3") << QString::fromLatin1(id);
        // With no product-name file, and in the next row when it holds only whitespace, the model
        // is expected to fall back to "Linux PC".
        QTest::newRow("no DMI") << std::optional<QByteArray>() << id << QStringLiteral("Linux PC")
                                << QString::fromLatin1(id);
        QTest::newRow("blank DMI") << std::optional<QByteArray>(" \n") << id << QStringLiteral("Linux PC")
                                   << QString::fromLatin1(id);
        // A trailing newline on the machine id is expected to be trimmed, so the GUID equals the
        // bare id.
        QTest::newRow("machine id with line break") << std::optional<QByteArray>("KVM") << id + '\n'
                                                    << QStringLiteral("KVM") << QString::fromLatin1(id);
        // An empty machine id yields an empty GUID rather than any placeholder.
        QTest::newRow("no machine id")
            << std::optional<QByteArray>("KVM") << QByteArray() << QStringLiteral("KVM") << QString();
    }
    void linuxFacts() {
        QFETCH(std::optional<QByteArray>, productName);
        QFETCH(QByteArray, machineId);
        QFETCH(QString, model);
        QFETCH(QString, guid);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("product_name"));
        // Only rows with a product name create the file; otherwise the path names a file that does
        // not exist.
        if (productName) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(*productName);
        }
        // Every other input is a stub lambda, so the result depends only on the table row and the
        // temporary file.
        const HostDeviceFacts facts =
            SystemHostInfoService::linuxFacts({.productNamePath = path,
                                               .hostName = [] { return QStringLiteral("qa-bench-07"); },
                                               .machineId = [machineId] { return machineId; },
                                               .osRelease =
                                                   [] {
                                                       return QStringLiteral("6.1.0-18-amd64");
                                                   }});
        QCOMPARE(facts.computerName, QStringLiteral("qa-bench-07"));
        QCOMPARE(facts.model, model);
        QCOMPARE(facts.systemGuid, guid);
        QCOMPARE(facts.osRelease, QStringLiteral("6.1.0-18-amd64"));
    }

    // The service as the host registers it: the facts of this very machine.
    void serviceReportsThisMachine() {
        SystemHostInfoService service;
        // The await helper runs the deviceFacts task to completion and returns its value.
        const HostDeviceFacts facts = testing::await(service.deviceFacts());
        QVERIFY(!facts.computerName.isEmpty());
        QVERIFY(!facts.model.isEmpty());
#ifdef Q_OS_LINUX
        QCOMPARE(facts.computerName, QSysInfo::machineHostName());
        // The GUID is compared with QSysInfo's machine id after trimming, as in the line-break row
        // of the table.
        QCOMPARE(facts.systemGuid, QString::fromLatin1(QSysInfo::machineUniqueId()).trimmed());
#endif
    }
};

QTEST_GUILESS_MAIN(TestHostInfo)
#include "tst_host_info.moc"
