/*
 * Tests the device list. It covers the mapper from the backend's device entity, the fetch use case
 * running against a local HTTP server through the real provider and repository, the use case that
 * reads this computer's serial number over a host method channel, and what DeviceDI registers in a
 * service locator. init() gives each test function a fresh RawHttpServer, which cleanup()
 * destroys. serverPod() points a backend client at it with a key manager that has no key and the
 * fake timers. await yields a task's result, or rethrows its failure as the exception tests show.
 */
#include "await.h"
#include "core/di/app_environment.h"
#include "core/di/service_locator.h"
#include "core/exceptions/app_exception.h"
#include "data/device/device_di.h"
#include "data/device/device_mapper.h"
#include "data/device/device_provider_impl.h"
#include "data/device/device_repository_impl.h"
#include "data/server_pod/server_pod_client_provider.h"
#include "data/server_pod/server_pod_provider.h"
#include "domain/device/fetch_devices_use_case.h"
#include "domain/device/get_this_computer_serial_number_use_case.h"
#include "fake_timer_source.h"
#include "raw_http_server.h"

#include <QTest>

using namespace corvane;
using namespace corvane::testing;
using namespace Qt::StringLiterals;
namespace wire = corvane::backend::devices;

// Lets QTest data columns hold both OperatingSystem enumerations.
Q_DECLARE_METATYPE(corvane::OperatingSystem)
Q_DECLARE_METATYPE(corvane::backend::devices::OperatingSystem)

namespace {

// A key manager whose get() always completes with no key.
class NoKey final : public backend::AuthenticationKeyManager {
public:
    QCoro::Task<std::optional<QString>> get() override { co_return std::nullopt; }
};

// Parses ISO 8601 text and throws on bad input, so a typo in a fixture fails loudly.
Timestamp at(const char *iso) {
    return Timestamp::fromIso8601OrThrow(QString::fromLatin1(iso));
}

// Two devices as the backend lists them; the second has no hardware UUID.
const QByteArray kTwoDevices =
    R"([{"id":101,"name":"Studio MacBook Pro","serialNumber":"C02DV1MK0001","udid":"6F1C-01",)"
    R"("model":"MacBookPro18,3","system":0,"isDefault":true,"addedAt":"2023-12-31T23:30:00.000Z",)"
    R"("lastUpdated":"2024-02-01T09:05:00.000Z"},)"
    R"({"id":102,"name":"qa-bench-07","serialNumber":"PF3ZK9Q2","udid":null,"model":"ThinkPad T14",)"
    R"("system":2,"isDefault":false,"addedAt":"2023-05-17T06:15:00.000Z",)"
    R"("lastUpdated":"2024-03-02T14:40:10.000Z"}])";

// The Device values kTwoDevices must map to. system 0 becomes macos and 2 becomes linux, the null
// udid becomes nullopt, and ".000Z" times equal their plain "Z" forms.
QList<Device> twoDevicesMapped() {
    return {Device({.id = 101,
                    .name = u"Studio MacBook Pro"_s,
                    .serialNumber = u"C02DV1MK0001"_s,
                    .udid = u"6F1C-01"_s,
                    .model = u"MacBookPro18,3"_s,
                    .system = OperatingSystem::macos,
                    .addedDate = at("2023-12-31T23:30:00Z"),
                    .lastUpdated = at("2024-02-01T09:05:00Z"),
                    .isDefault = true}),
            Device({.id = 102,
                    .name = u"qa-bench-07"_s,
                    .serialNumber = u"PF3ZK9Q2"_s,
                    .udid = std::nullopt,
                    .model = u"ThinkPad T14"_s,
                    .system = OperatingSystem::linux,
                    .addedDate = at("2023-05-17T06:15:00Z"),
                    .lastUpdated = at("2024-03-02T14:40:10Z"),
                    .isDefault = false})};
}

// The host's serial-number channel answering `reply` (a text, or null for a null value), or failing.
std::shared_ptr<MethodChannelRegistry> serialChannel(const QVariant &reply, bool fails = false) {
    // A fresh registry per call, with a handler for getSerialNumber only.
    auto channels = std::make_shared<MethodChannelRegistry>();
    channels->setMethodCallHandler(u"getSerialNumber"_s, [reply, fails](const MethodCall &) {
        // fails makes the handler answer with an error result instead of a value.
        if (fails)
            return MethodResult::error(u"UNAVAILABLE"_s, u"Device serial number not available"_s);
        return MethodResult::success(reply);
    });
    return channels;
}

} // namespace

Q_DECLARE_METATYPE(std::optional<QString>)

class TestDeviceList : public QObject {
    Q_OBJECT

    std::unique_ptr<RawHttpServer> m_server;
    // Timers for the backend client, so no real clock is involved.
    FakeTimerSource m_timers;

    // A new backend client on every call, pointed at the current test's server.
    std::shared_ptr<ServerPodProvider> serverPod() {
        return std::make_shared<ServerPodProvider>(std::make_shared<ServerPodClientProvider>(
            m_server->baseUrl(), std::make_shared<NoKey>(), m_timers));
    }

    // Real provider and repository; only the HTTP server is local to the test.
    FetchDevicesUseCase useCaseOverTheBackend() {
        return FetchDevicesUseCase(
            std::make_shared<DeviceRepositoryImpl>(std::make_shared<DeviceProviderImpl>(serverPod())));
    }

private Q_SLOTS:
    // A fresh server per test function, so answers and recorded requests never carry over.
    void init() { m_server = std::make_unique<RawHttpServer>(); }
    void cleanup() { m_server.reset(); }

    void mapperKeepsTheSystemByName_data() {
        QTest::addColumn<wire::OperatingSystem>("system");
        QTest::addColumn<OperatingSystem>("expected");
        QTest::newRow("macos") << wire::OperatingSystem::macos << OperatingSystem::macos;
        QTest::newRow("windows") << wire::OperatingSystem::windows << OperatingSystem::windows;
        QTest::newRow("linux") << wire::OperatingSystem::linux << OperatingSystem::linux;
        QTest::newRow("ios") << wire::OperatingSystem::ios << OperatingSystem::ios;
        QTest::newRow("android") << wire::OperatingSystem::android << OperatingSystem::android;
        QTest::newRow("web") << wire::OperatingSystem::web << OperatingSystem::web;
        QTest::newRow("unknown") << wire::OperatingSystem::unknown << OperatingSystem::unknown;
    }
    void mapperKeepsTheSystemByName() {
        QFETCH(wire::OperatingSystem, system);
        QFETCH(OperatingSystem, expected);
        // Only id and system are set; the other fields stay at their defaults.
        const Device device = DeviceMapper::fromEntity(wire::UserDevice({.id = 1, .system = system}));
        QCOMPARE(device.system(), expected);
        // Both enumerations must keep their names paired, not only their positions.
        QCOMPARE(enumValueName(device.system()).section(u'.', 1), enumValueName(system).section(u'.', 1));
    }

    // The udid cases are present, absent, and present but empty. The empty one must stay an empty
    // text and must not become nullopt.
    void mapperCopiesEveryField_data() {
        QTest::addColumn<bool>("hasUdid");
        QTest::addColumn<QString>("udidText");
        QTest::newRow("hardware UUID") << true << u"6F1C2A84-3B7E"_s;
        QTest::newRow("no UUID") << false << QString();
        QTest::newRow("empty UUID") << true << QString();
    }
    void mapperCopiesEveryField() {
        QFETCH(bool, hasUdid);
        QFETCH(QString, udidText);
        const std::optional<QString> udid = hasUdid ? std::optional<QString>(udidText) : std::nullopt;
        // Distinct values everywhere, so that two swapped fields cannot pass.
        const wire::UserDevice entity({.id = 204,
                                       .name = u"Field iPhone"_s,
                                       .serialNumber = u"F17ZQ8HJN72M"_s,
                                       .udid = udid,
                                       .model = u"iPhone15,2"_s,
                                       .system = wire::OperatingSystem::ios,
                                       .isDefault = true,
                                       .addedAt = at("2023-08-21T18:05:00.123456Z"),
                                       .lastUpdated = at("2024-01-07T07:07:07Z")});
        // Timestamps keep their fractions: .123456 on both sides.
        QCOMPARE(DeviceMapper::fromEntity(entity), Device({.id = 204,
                                                           .name = u"Field iPhone"_s,
                                                           .serialNumber = u"F17ZQ8HJN72M"_s,
                                                           .udid = udid,
                                                           .model = u"iPhone15,2"_s,
                                                           .system = OperatingSystem::ios,
                                                           .addedDate = at("2023-08-21T18:05:00.123456Z"),
                                                           .lastUpdated = at("2024-01-07T07:07:07Z"),
                                                           .isDefault = true}));
    }

    void fetchAsksMyDevicesAndKeepsTheBackendsOrder() {
        m_server->setAnswer({200, kTwoDevices});
        FetchDevicesUseCase useCase = useCaseOverTheBackend();
        QCOMPARE(await(useCase.execute()), twoDevicesMapped());
        // Exactly one request, to that path with that body, and the list keeps the backend's
        // order, 101 before 102.
        QCOMPARE(m_server->requests().size(), 1);
        QCOMPARE(m_server->requests().first().path, QByteArray("/devices.myDevices"));
        QCOMPARE(m_server->requests().first().body, QByteArray(R"({"method":"call"})"));
    }

    // No caching: the second call goes to the server again and sees the new empty list, 2 requests
    // in all.
    void everyFetchAsksAgain() {
        m_server->setAnswer({200, kTwoDevices});
        FetchDevicesUseCase useCase = useCaseOverTheBackend();
        QCOMPARE(await(useCase.execute()).size(), 2);
        m_server->setAnswer({200, "[]"});
        QCOMPARE(await(useCase.execute()), QList<Device>{});
        QCOMPARE(m_server->requests().size(), 2);
    }

    void failuresArriveAsAppExceptions_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // A server error, an unauthorized status with an empty body, and a 200 whose body is an
        // object instead of a list all reach the caller as AppException.
        QTest::newRow("server error") << 500 << QByteArray("boom");
        QTest::newRow("not signed in") << 401 << QByteArray("");
        QTest::newRow("not a list") << 200 << QByteArray(R"({"id":1})");
    }
    void failuresArriveAsAppExceptions() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        m_server->setAnswer({status, body});
        FetchDevicesUseCase useCase = useCaseOverTheBackend();
        QVERIFY_THROWS_EXCEPTION(AppException, await(useCase.execute()));
    }

    // Read on the host's channel each time; whatever goes wrong only makes it unknown.
    void thisComputerSerialNumber_data() {
        // how names the channel's behaviour. In the padded case the serial is trimmed, and blank,
        // null or failing answers give no serial.
        QTest::addColumn<QString>("how");
        QTest::addColumn<std::optional<QString>>("expected");
        QTest::newRow("the host's serial number") << u"text"_s << std::optional(u"C02DV1MK0001"_s);
        QTest::newRow("blanks around it") << u"padded"_s << std::optional(u"C02DV1MK0001"_s);
        QTest::newRow("blank") << u"blank"_s << std::optional<QString>();
        QTest::newRow("null") << u"null"_s << std::optional<QString>();
        QTest::newRow("the host fails") << u"error"_s << std::optional<QString>();
        QTest::newRow("no channel") << u"no channel"_s << std::optional<QString>();
        QTest::newRow("no serial-number service") << u"no service"_s << std::optional<QString>();
    }
    void thisComputerSerialNumber() {
        QFETCH(QString, how);
        QFETCH(std::optional<QString>, expected);
        std::shared_ptr<MethodChannelRegistry> channels;
        if (how == "text"_L1)
            channels = serialChannel(u"C02DV1MK0001"_s);
        else if (how == "padded"_L1)
            channels = serialChannel(u"  C02DV1MK0001\n"_s);
        else if (how == "blank"_L1)
            channels = serialChannel(u"   "_s);
        else if (how == "null"_L1)
            channels = serialChannel(QVariant::fromValue(nullptr));
        else if (how == "error"_L1)
            channels = serialChannel({}, true);
        else if (how == "no channel"_L1)
            channels = std::make_shared<MethodChannelRegistry>();
        // A null service is allowed, and the repository then reports no serial number.
        const auto serials =
            how == "no service"_L1 ? nullptr : std::make_shared<SerialNumberService>(channels);
        const auto repository = std::make_shared<DeviceRepositoryImpl>(
            std::make_shared<DeviceProviderImpl>(serverPod()), serials);
        GetThisComputerSerialNumberUseCase useCase(repository);
        QCOMPARE(await(useCase.execute()), expected);
    }

    void registrationsOfTheSignedInScope() {
        // DeviceDI expects the ServerPodProvider to be in the locator already.
        ServiceLocator locator;
        FakeTimerSource timers;
        const AppEnvironment env{locator, AppConfig{}, PlatformServices{}, timers};
        const auto backend = serverPod();
        locator.registerSingleton<ServerPodProvider>(backend);

        DeviceDI().setup(env);

        // Provider and repository are the same object on every lookup.
        const auto provider = locator.get<DeviceProvider>();
        QVERIFY(dynamic_cast<DeviceProviderImpl *>(provider.get()));
        QCOMPARE(locator.get<DeviceProvider>(), provider);
        const auto repository = locator.get<DeviceRepository>();
        QVERIFY(dynamic_cast<DeviceRepositoryImpl *>(repository.get()));
        QCOMPARE(locator.get<DeviceRepository>(), repository);
        // A factory: every lookup builds a new use case.
        QVERIFY(locator.get<FetchDevicesUseCase>() != locator.get<FetchDevicesUseCase>());

        m_server->setAnswer({200, kTwoDevices});
        // A use case from the locator reaches the test's server through the registered backend.
        QCOMPARE(await(locator.get<FetchDevicesUseCase>()->execute()), twoDevicesMapped());
    }

    // The serial number comes from the host's channel of the environment, the one sign-in reads.
    void thisComputerFromTheHostsChannel() {
        ServiceLocator locator;
        FakeTimerSource timers;
        PlatformServices platform;
        // The environment's channel registry is the one the registered serial service reads.
        platform.channels = serialChannel(u"PF3ZK9Q2"_s);
        const AppEnvironment env{locator, AppConfig{}, platform, timers};
        locator.registerSingleton<ServerPodProvider>(serverPod());

        DeviceDI().setup(env);

        // A factory: each lookup builds a new use case.
        QVERIFY(locator.get<GetThisComputerSerialNumberUseCase>() !=
                locator.get<GetThisComputerSerialNumberUseCase>());
        QCOMPARE(await(locator.get<GetThisComputerSerialNumberUseCase>()->execute()),
                 std::optional(u"PF3ZK9Q2"_s));
    }
};

// Runs the tests under a core application only, without a GUI.
QTEST_GUILESS_MAIN(TestDeviceList)
#include "tst_device_list.moc"
