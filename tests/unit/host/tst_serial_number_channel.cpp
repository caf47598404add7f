/*
 * Tests the host side of the serial number channel: the handler built from a reader and a
 * development serial, the channel installed in a MethodChannelRegistry and read through the app's
 * SerialNumberService, and the helper that reads a DMI serial file. A FakeReader returns a fixed
 * answer and counts calls through a shared counter, so each row can check both the answer and how
 * often the platform was asked. Results are checked by kind: a success must carry a QString, an
 * error must carry the UNAVAILABLE code with no details, and other methods must carry nothing.
 */
#include "await.h"
#include "core/services/serial_number_service.h"
#include "host/serial_number_channel.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace corvane;
using corvane::host::SerialNumberChannel;

namespace {

// A reader that answers `serial` (nothing when absent) and counts how often it was asked.
struct FakeReader {
    // An empty optional makes the reader report that the platform has no serial.
    std::optional<QString> serial;
    // Shared so that the copies of the reader held by a handler still count into the same integer
    // the test reads.
    std::shared_ptr<int> reads = std::make_shared<int>(0);

    host::SerialNumberReader reader() const {
        // The lambda captures copies, so the reader stays valid after the FakeReader it came from
        // is gone.
        return [serial = serial, reads = reads] {
            ++*reads;
            return serial;
        };
    }
};

// The message the handler gives when neither serial is available. The app's service wraps it in
// its own failure text.
const QString kUnavailable = QStringLiteral("Device serial number not available");

} // namespace

// Registered so that QTest data columns can hold these types.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<QByteArray>)
Q_DECLARE_METATYPE(MethodResult::Kind)

class TestSerialNumberChannel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void handlerAnswers_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QVariant>("arguments");
        QTest::addColumn<std::optional<QString>>("platformSerial");
        QTest::addColumn<QString>("developmentSerial");
        QTest::addColumn<MethodResult::Kind>("kind");
        QTest::addColumn<QString>("answer"); // the serial number, or the error message
        // How many times the platform reader must have been called.
        QTest::addColumn<int>("reads");

        const QString method = QStringLiteral("getSerialNumber");
        const QString dev = QStringLiteral("CVDEV-0001");
        using K = MethodResult::Kind;
        QTest::newRow("plain") << method << QVariant() << std::optional(QStringLiteral("C02DV1MK0001"))
                               << QString() << K::Success << QStringLiteral("C02DV1MK0001") << 1;
        // Blanks and line breaks are trimmed at both ends, but the space inside the serial is
        // kept.
        QTest::newRow("blanks and line breaks")
            << method << QVariant() << std::optional(QStringLiteral(" \t\r\nC02 DV1MK0001 \n\r\n"))
            << QString() << K::Success << QStringLiteral("C02 DV1MK0001") << 1;
        // An empty platform serial is still present, so it is a success with an empty string
        // rather than an error.
        QTest::newRow("empty") << method << QVariant() << std::optional(QString()) << QString() << K::Success
                               << QString() << 1;
        // A serial of only blanks trims to empty and is answered as such, even though a
        // development serial is given. The development serial is used only when the platform
        // reports none.
        QTest::newRow("only blanks") << method << QVariant() << std::optional(QStringLiteral(" \n ")) << dev
                                     << K::Success << QString() << 1;
        QTest::newRow("absent") << method << QVariant() << std::optional<QString>() << QString() << K::Error
                                << kUnavailable << 1;
        QTest::newRow("absent, development serial")
            << method << QVariant() << std::optional<QString>() << dev << K::Success << dev << 1;
        QTest::newRow("platform serial before development serial")
            << method << QVariant() << std::optional(QStringLiteral("C02DV1MK0001")) << dev << K::Success
            << QStringLiteral("C02DV1MK0001") << 1;
        // Arguments never change the answer, so a map offering another serial is ignored.
        QTest::newRow("arguments ignored")
            << method << QVariant(QVariantMap{{QStringLiteral("serial"), QStringLiteral("forged")}})
            << std::optional(QStringLiteral("C02DV1MK0001")) << QString() << K::Success
            << QStringLiteral("C02DV1MK0001") << 1;
        QTest::newRow("arguments ignored, absent")
            << method << QVariant(QStringLiteral("x")) << std::optional<QString>() << QString() << K::Error
            << kUnavailable << 1;
        // Other methods answer not implemented without asking the platform, so the count stays 0.
        QTest::newRow("other method")
            << QStringLiteral("getUuid") << QVariant() << std::optional(QStringLiteral("C02DV1MK0001")) << dev
            << K::NotImplemented << QString() << 0;
        QTest::newRow("other method, absent serial")
            << QStringLiteral("getUuid") << QVariant() << std::optional<QString>() << QString()
            << K::NotImplemented << QString() << 0;
        // Method names are compared exactly, so a different case is another method.
        QTest::newRow("method name is exact") << QStringLiteral("getserialnumber") << QVariant()
                                              << std::optional(QStringLiteral("C02DV1MK0001")) << QString()
                                              << K::NotImplemented << QString() << 0;
    }
    void handlerAnswers() {
        QFETCH(QString, method);
        QFETCH(QVariant, arguments);
        QFETCH(std::optional<QString>, platformSerial);
        QFETCH(QString, developmentSerial);
        QFETCH(MethodResult::Kind, kind);
        QFETCH(QString, answer);
        QFETCH(int, reads);

        const FakeReader fake{platformSerial};
        const auto handler = SerialNumberChannel::handler(fake.reader(), developmentSerial);
        const MethodResult result = handler(MethodCall{method, arguments});

        QCOMPARE(int(result.kind()), int(kind));
        QCOMPARE(*fake.reads, reads);
        switch (kind) {
        case MethodResult::Kind::Success:
            // The value must be a QString itself, not merely something convertible to text.
            QCOMPARE(result.value().metaType(), QMetaType::fromType<QString>());
            QCOMPARE(result.value().toString(), answer);
            break;
        case MethodResult::Kind::Error:
            QCOMPARE(result.code(), QStringLiteral("UNAVAILABLE"));
            QCOMPARE(result.message(), answer);
            QVERIFY(!result.value().isValid()); // no details
            break;
        case MethodResult::Kind::NotImplemented:
            break;
        }
    }

    // Nothing is remembered: every call reads the platform again.
    void readsOnEveryCall() {
        const FakeReader fake{QStringLiteral("C02DV1MK0001")};
        // An empty development serial, so only the platform answer can be returned.
        const auto handler = SerialNumberChannel::handler(fake.reader(), {});
        const MethodCall call{QStringLiteral("getSerialNumber"), {}};
        handler(call);
        handler(call);
        QCOMPARE(*fake.reads, 2);
    }

    // The app's own service against the installed host channel.
    void appReceivesTheHostAnswer_data() {
        QTest::addColumn<std::optional<QString>>("platformSerial");
        QTest::addColumn<QString>("developmentSerial");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("failure");
        // The line breaks around the platform serial are trimmed before the app receives it.
        QTest::newRow("platform serial") << std::optional(QStringLiteral("\nC02DV1MK0001\n")) << QString()
                                         << QStringLiteral("C02DV1MK0001") << QString();
        QTest::newRow("development serial") << std::optional<QString>() << QStringLiteral("CVDEV-0001")
                                            << QStringLiteral("CVDEV-0001") << QString();
        // The service turns the handler's error into a CorvaneError whose text holds both the code
        // and the message.
        QTest::newRow("none") << std::optional<QString>() << QString() << QString()
                              << QStringLiteral("Failed to get serialNumber: PlatformException("
                                                "UNAVAILABLE, Device serial number not available)");
    }
    void appReceivesTheHostAnswer() {
        QFETCH(std::optional<QString>, platformSerial);
        QFETCH(QString, developmentSerial);
        QFETCH(QString, serial);
        QFETCH(QString, failure);

        auto channels = std::make_shared<MethodChannelRegistry>();
        // The FakeReader temporary ends with this line, but its reader keeps the serial and
        // counter alive through the copies it captured.
        SerialNumberChannel::create(*channels, FakeReader{platformSerial}.reader(), developmentSerial);
        QVERIFY(channels->hasHandler(QStringLiteral("getSerialNumber")));
        SerialNumberService service(channels);
        // Success rows reach QVERIFY2, which fails if a failure was expected. Failure rows throw
        // from await and compare the error text, which fails against an empty expectation if no
        // failure was expected.
        try {
            QCOMPARE(testing::await(service.getSerialNumber()), serial);
            QVERIFY2(failure.isEmpty(), "expected a failure");
        } catch (const CorvaneError &error) {
            QCOMPARE(error.text(), failure);
        }
    }

    // On the caller's side, a not-implemented answer becomes a MissingPluginException thrown from
    // await. The first argument names the channel and the second the method.
    void otherMethodIsMissingForTheCaller() {
        MethodChannelRegistry channels;
        SerialNumberChannel::create(channels, FakeReader{QStringLiteral("C02DV1MK0001")}.reader());
        QVERIFY_THROWS_EXCEPTION(MissingPluginException,
                                 testing::await(channels.invokeMethod(QStringLiteral("getSerialNumber"),
                                                                      QStringLiteral("getUuid"))));
    }

    void dmiSerialNumber_data() {
        QTest::addColumn<std::optional<QByteArray>>("content");
        QTest::addColumn<std::optional<QString>>("serial");
        // A present serial is returned as written, trailing line break included, and is trimmed
        // later by the handler.
        QTest::newRow("present") << std::optional<QByteArray>("PF3ZK9Q2\n")
                                 << std::optional(QStringLiteral("PF3ZK9Q2\n"));
        // Blank or empty content counts as no serial, the same as a missing file.
        QTest::newRow("blank") << std::optional<QByteArray>(" \n") << std::optional<QString>();
        QTest::newRow("empty") << std::optional<QByteArray>("") << std::optional<QString>();
        QTest::newRow("missing") << std::optional<QByteArray>() << std::optional<QString>();
    }
    void dmiSerialNumber() {
        QFETCH(std::optional<QByteArray>, content);
        QFETCH(std::optional<QString>, serial);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("product_serial"));
        // The missing row writes nothing, so the path names no file.
        if (content) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(*content);
        }
        const QString none = QStringLiteral("<none>");
        QCOMPARE(SerialNumberChannel::dmiSerialNumber(path).value_or(none), serial.value_or(none));
    }
};

QTEST_GUILESS_MAIN(TestSerialNumberChannel)
#include "tst_serial_number_channel.moc"
