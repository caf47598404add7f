/*
 * Tests SerialNumberService and DeviceInfoService against fakes. FakeHostInfo answers deviceFacts
 * with preset facts or a CorvaneError and counts its calls. Channel registers a getSerialNumber
 * handler in a MethodChannelRegistry that records each call and replies according to a Reply
 * value. DeviceInfoService combines the host facts with the serial number from the channel. Tests
 * compare either the resulting DeviceInfo or, through plainFailureOf, the error text, checking how
 * each service layer prefixes and nests the message of the layer below.
 */
#include "await.h"
#include "core/network/error_handler.h"
#include "core/services/device_info_service.h"
#include "core/services/serial_number_service.h"

#include <QTest>
#include <typeinfo>

using namespace corvane;

namespace {

// With failure set, deviceFacts throws that text instead of returning facts; calls counts failed
// calls too.
class FakeHostInfo final : public HostInfoService {
public:
    HostDeviceFacts facts;
    std::optional<QString> failure;
    int calls = 0;

    QCoro::Task<HostDeviceFacts> deviceFacts() override {
        ++calls;
        if (failure)
            throw CorvaneError(*failure);
        co_return facts;
    }
};

// How the fake host answers the serial-number channel.
enum class Reply { Text, Empty, NullValue, Number, Error, NotImplemented, NoChannel };

// Each Channel owns a fresh registry. With NoChannel no handler is registered, so the service
// meets the registry's own not-implemented path.
struct Channel {
    std::shared_ptr<MethodChannelRegistry> registry = std::make_shared<MethodChannelRegistry>();
    QList<MethodCall> calls;

    explicit Channel(Reply reply, QString serial = QStringLiteral("C02DV1MK0001")) {
        if (reply == Reply::NoChannel)
            return;
        registry->setMethodCallHandler(
            QStringLiteral("getSerialNumber"), [this, reply, serial](const MethodCall &call) {
                calls.append(call);
                switch (reply) {
                case Reply::Text:
                    return MethodResult::success(serial);
                case Reply::Empty:
                    return MethodResult::success();
                case Reply::NullValue:
                    // A null value differs from a reply with no value; both rows expect the
                    // "serialNumber is null" text.
                    return MethodResult::success(QVariant::fromValue(nullptr));
                case Reply::Number:
                    // An int reply; the expected message names the type as int.
                    return MethodResult::success(42);
                case Reply::Error:
                    return MethodResult::error(QStringLiteral("UNAVAILABLE"),
                                               QStringLiteral("Device serial number not available"));
                // NoChannel never reaches this handler because none is registered; it is listed
                // only to cover the enum.
                case Reply::NotImplemented:
                case Reply::NoChannel:
                    break;
                }
                return MethodResult::notImplemented();
            });
    }
};

// Only the GUID varies between calls; the other facts are fixed so DeviceInfo can be compared
// whole.
HostDeviceFacts macFacts(QString guid) {
    return {.computerName = QStringLiteral("Mira's MacBook Pro"),
            .model = QStringLiteral("MacBookPro18,3"),
            .systemGuid = std::move(guid),
            .osRelease = QStringLiteral("23.2.0")};
}

// Builds the expected text by passing the same PlatformException through ErrorHandler::textOf, so
// the tests need not spell out its format.
QString platformErrorText() {
    return ErrorHandler::textOf(std::make_exception_ptr(PlatformException(
        QStringLiteral("UNAVAILABLE"), QStringLiteral("Device serial number not available"), QVariant())));
}

// The message of the plain failure a task raised, or a text saying what it did instead.
template <typename T>
QString plainFailureOf(QCoro::Task<T> task) {
    // Returns "<no failure>" when the task succeeds; exceptions that are not CorvaneError
    // propagate out of this helper.
    try {
        testing::await(std::move(task));
    } catch (const CorvaneError &error) {
        // typeid rejects any subclass of CorvaneError and names its type, so only exact plain
        // failures pass.
        if (typeid(error) != typeid(CorvaneError))
            return QStringLiteral("not a plain failure: ") + QLatin1String(typeid(error).name());
        // A plain failure's text form is what callers further up wrap into their own message.
        if (ErrorHandler::textOf(std::current_exception()) != QStringLiteral("Exception: ") + error.text())
            return QStringLiteral("unexpected text form");
        // For a plain error with text "serialNumber is null", textOf gave "Exception: serialNumber
        // is null", which is the form outer layers embed.
        return error.text();
    }
    return QStringLiteral("<no failure>");
}

} // namespace

// Lets Reply be used as a QTest data column.
Q_DECLARE_METATYPE(Reply)

class TestDeviceInfoService : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void serialNumberCallsTheHostChannel() {
        Channel channel(Reply::Text);
        SerialNumberService service(channel.registry);
        QCOMPARE(testing::await(service.getSerialNumber()), QStringLiteral("C02DV1MK0001"));
        QCOMPARE(channel.calls.size(), 1);
        QCOMPARE(channel.calls.first().method, QStringLiteral("getSerialNumber"));
        // An invalid QVariant shows the service sends no arguments.
        QVERIFY(!channel.calls.first().arguments.isValid());
    }

    void emptySerialNumberIsStillAnAnswer() {
        // An empty but non-null text still counts as success; QString equality treats it as equal
        // to QString().
        Channel channel(Reply::Text, QString(QLatin1String("")));
        SerialNumberService service(channel.registry);
        QCOMPARE(testing::await(service.getSerialNumber()), QString());
    }

    void serialNumberFailures_data() {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("message");
        // SerialNumberService puts this before the textOf form of the inner failure, which for a
        // plain error is "Exception: " plus its text.
        const QString prefix = QStringLiteral("Failed to get serialNumber: ");
        QTest::newRow("no value") << Reply::Empty
                                  << prefix + QStringLiteral("Exception: serialNumber is null");
        QTest::newRow("null value") << Reply::NullValue
                                    << prefix + QStringLiteral("Exception: serialNumber is null");
        QTest::newRow("not a text") << Reply::Number
                                    << prefix +
                                           QStringLiteral("Exception: serialNumber is not a text but int");
        // Here the inner part is the PlatformException's text form instead of a plain "Exception:
        // " one.
        QTest::newRow("error reply") << Reply::Error << prefix + platformErrorText();
        QTest::newRow("not implemented")
            << Reply::NotImplemented
            << prefix + QStringLiteral("Exception: No implementation found for method getSerialNumber on "
                                       "channel getSerialNumber");
        // A missing handler gives the same text as an explicit notImplemented reply, with both the
        // method and the channel named getSerialNumber.
        QTest::newRow("no channel")
            << Reply::NoChannel
            << prefix + QStringLiteral("Exception: No implementation found for method getSerialNumber on "
                                       "channel getSerialNumber");
    }
    void serialNumberFailures() {
        QFETCH(Reply, reply);
        QFETCH(QString, message);
        Channel channel(reply);
        SerialNumberService service(channel.registry);
        QCOMPARE(plainFailureOf(service.getSerialNumber()), message);
    }

    void describesTheComputer_data() {
        QTest::addColumn<QString>("guid");
        QTest::addColumn<QString>("udid");
        QTest::newRow("with GUID") << QStringLiteral("6F1C2A84-3B7E-4D0A-9C55-1E2F3A4B5C01")
                                   << QStringLiteral("6F1C2A84-3B7E-4D0A-9C55-1E2F3A4B5C01");
        // A missing GUID leaves the udid empty.
        QTest::newRow("without GUID") << QString() << QString(QLatin1String(""));
    }
    void describesTheComputer() {
        QFETCH(QString, guid);
        QFETCH(QString, udid);
        auto host = std::make_shared<FakeHostInfo>();
        host->facts = macFacts(guid);
        Channel channel(Reply::Text);
        DeviceInfoService service(host, channel.registry);

        // The serial number comes from the channel, while model and name come from the host facts.
        const DeviceInfo info = testing::await(service.getDeviceInfo());
        QCOMPARE(info, DeviceInfo({.serialNumber = QStringLiteral("C02DV1MK0001"),
                                   .udid = udid,
                                   .model = QStringLiteral("MacBookPro18,3"),
                                   .name = QStringLiteral("Mira's MacBook Pro"),
                                   .system = OperatingSystem::macos}));
    }

    // Nothing is kept between calls: each one asks the host again.
    void asksAnewOnEveryCall() {
        auto host = std::make_shared<FakeHostInfo>();
        host->facts = macFacts(QStringLiteral("A"));
        Channel channel(Reply::Text);
        DeviceInfoService service(host, channel.registry);
        QCOMPARE(testing::await(service.getDeviceInfo()).udid(), QStringLiteral("A"));
        host->facts = macFacts(QStringLiteral("B"));
        QCOMPARE(testing::await(service.getDeviceInfo()).udid(), QStringLiteral("B"));
        // Both host and channel were asked twice, so nothing is cached between calls.
        QCOMPARE(host->calls, 2);
        QCOMPARE(channel.calls.size(), 2);
    }

    void deviceInfoFailures_data() {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("message");
        // DeviceInfoService wraps the serial-number failure again, giving two "Failed to get"
        // layers, each followed by "Exception: " from the plain error below it.
        QTest::newRow("no serial number")
            << Reply::Empty
            << QStringLiteral("Failed to get device info: Exception: Failed to get serialNumber: Exception: "
                              "serialNumber is null");
        QTest::newRow("error reply") << Reply::Error
                                     << QStringLiteral("Failed to get device info: Exception: Failed to get "
                                                       "serialNumber: ") +
                                            platformErrorText();
        QTest::newRow("no channel")
            << Reply::NoChannel
            << QStringLiteral(
                   "Failed to get device info: Exception: Failed to get serialNumber: Exception: No "
                   "implementation found for method getSerialNumber on channel getSerialNumber");
    }
    void deviceInfoFailures() {
        QFETCH(Reply, reply);
        QFETCH(QString, message);
        auto host = std::make_shared<FakeHostInfo>();
        host->facts = macFacts(QStringLiteral("6F1C2A84-3B7E-4D0A-9C55-1E2F3A4B5C01"));
        Channel channel(reply);
        DeviceInfoService service(host, channel.registry);
        QCOMPARE(plainFailureOf(service.getDeviceInfo()), message);
    }

    void errorReplyCarriesTheHostMessage() {
        // Facts are left at their defaults; the host does not fail, so the call reaches the
        // channel's error reply.
        auto host = std::make_shared<FakeHostInfo>();
        Channel channel(Reply::Error);
        DeviceInfoService service(host, channel.registry);
        const QString message = plainFailureOf(service.getDeviceInfo());
        // Only the outer prefix and the host's message are checked, not the full nesting.
        QVERIFY2(message.startsWith(QLatin1String("Failed to get device info: ")), qPrintable(message));
        QVERIFY2(message.contains(QLatin1String("Device serial number not available")), qPrintable(message));
    }

    // The host is asked first; when it fails, the channel is not called at all.
    void hostFailureStopsBeforeTheChannel() {
        auto host = std::make_shared<FakeHostInfo>();
        // The host's text appears unchanged after the outer "Exception: ".
        host->failure = QStringLiteral("hw.model unreadable");
        Channel channel(Reply::Text);
        DeviceInfoService service(host, channel.registry);
        QCOMPARE(plainFailureOf(service.getDeviceInfo()),
                 QStringLiteral("Failed to get device info: Exception: hw.model unreadable"));
        // No channel call shows the host was asked first and the failure stopped the chain there.
        QCOMPARE(channel.calls.size(), 0);
    }

    void missingServicesFailClearly() {
        Channel channel(Reply::Text);
        // A null host fails in the device-info layer itself with its own message.
        DeviceInfoService withoutHost(nullptr, channel.registry);
        QCOMPARE(
            plainFailureOf(withoutHost.getDeviceInfo()),
            QStringLiteral("Failed to get device info: Exception: the host has no host-information service"));

        // Without a registry the failure comes from the serial-number step, so its message is
        // nested under that layer's prefix.
        DeviceInfoService withoutChannels(std::make_shared<FakeHostInfo>(), nullptr);
        QCOMPARE(plainFailureOf(withoutChannels.getDeviceInfo()),
                 QStringLiteral("Failed to get device info: Exception: Failed to get "
                                "serialNumber: Exception: no method channels from the host"));
    }
};

QTEST_GUILESS_MAIN(TestDeviceInfoService)
#include "tst_device_info_service.moc"
