// The receive path of the streaming connection, without the network: a text frame as the socket hands
// it over, parsed, decoded, delivered to its endpoint's message stream and from there to the latest-value
// stream that the connection data follows. The whole-path benchmarks carry on through the real provider,
// the combined connection data and the General tab's bloc. Reported as messages per second.
#include "backend_client/corvane_be_client/client.h"
#include "core/managers/internet_connection_manager.h"
#include "data/connection/connection_repository_impl.h"
#include "data/server_pod/server_pod_client_provider.h"
#include "data/web_sockets/server_pod_web_socket_provider.h"
#include "data/web_sockets/web_socket_endpoint.h"
#include "domain/connection/observe_connection_data_use_case.h"
#include "features/general/general_bloc.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QHostAddress>
#include <QWebSocket>
#include <QWebSocketServer>
#include <benchmark/benchmark.h>
#include <unistd.h>

using namespace corvane;
using namespace corvane::backend;

namespace {

class NoKey final : public AuthenticationKeyManager {
public:
    QCoro::Task<std::optional<QString>> get() override { co_return std::nullopt; }
};

class FixedKey final : public AuthenticationKeyManager {
public:
    QCoro::Task<std::optional<QString>> get() override { co_return QStringLiteral("token"); }
};

// The computer stays on Wi-Fi for the whole run.
class SteadyConnectivity final : public ConnectivityService {
public:
    ConnectivityKind current() const override { return ConnectivityKind::wifi; }
};

// Accepts the streaming connection on 127.0.0.1 and answers its ping, which makes it count as connected.
// The messages themselves are handed to the client directly, so the socket costs nothing per message.
class PongServer {
public:
    PongServer() : m_server(QStringLiteral("bench"), QWebSocketServer::NonSecureMode) {
        if (!m_server.listen(QHostAddress::LocalHost, 0))
            qFatal("cannot listen on 127.0.0.1");
        QObject::connect(&m_server, &QWebSocketServer::newConnection, &m_server, [this] {
            while (QWebSocket *socket = m_server.nextPendingConnection()) {
                socket->setParent(&m_server);
                QObject::connect(
                    socket, &QWebSocket::textMessageReceived, socket, [socket](const QString &text) {
                        if (text.contains(QLatin1String("\"ping\"")))
                            socket->sendTextMessage(QStringLiteral(R"({"command":"pong","args":{}})"));
                    });
            }
        });
    }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1/").arg(m_server.serverPort()); }

private:
    QWebSocketServer m_server;
};

QString deviceStatusFrame() {
    return QStringLiteral(
        R"({"endpoint":"devices.deviceStatus","object":{"className":"devices.DeviceConnectionStatus","data":)"
        R"({"ip":"203.0.113.42","location":{"id":17,"country":{"id":3,"name":"Serbia","code":"RS"},)"
        R"("city":{"id":9,"name":"Novi Sad","countryId":3}},"dateTime":"2024-03-05T08:09:10.123456Z"}}})");
}

QString serverExceptionFrame() {
    return QStringLiteral(R"({"endpoint":"devices.deviceStatus","object":{"className":"ServerException",)"
                          R"("data":{"message":"Device session not found","errorType":0}}})");
}

// Resident set of this process, in KiB.
double residentKiB() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    if (fields.size() < 2)
        return -1;
    return fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / 1024.0;
}

void runReceivePath(benchmark::State &state, const QString &frame) {
    SystemTimerSource timers;
    Client client(QStringLiteral("http://127.0.0.1:9/"), std::make_shared<NoKey>(), timers);
    WebSocketEndpoint endpoint(client.modules().device.deviceStatus);
    std::int64_t delivered = 0;
    auto subscription = endpoint.onChanged().listen([&](const std::optional<ProtocolValue> &value) {
        if (value)
            ++delivered;
    });
    endpoint.setUpListener();
    for (auto _ : state)
        client.streaming().receiveTextFrame(frame);
    if (delivered != state.iterations())
        state.SkipWithError("a frame was not delivered");
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * frame.toUtf8().size());
}

void BM_ReceiveDeviceStatus(benchmark::State &state) {
    runReceivePath(state, deviceStatusFrame());
}

void BM_ReceiveServerException(benchmark::State &state) {
    runReceivePath(state, serverExceptionFrame());
}

// The objects of a signed-in session that a device-status message passes through, wired as the auth
// scope wires them, with the provider connected to a local server.
class WholePath {
public:
    WholePath()
        : m_internet(std::make_shared<InternetConnectionManager>(std::make_shared<SteadyConnectivity>())),
          m_clientProvider(std::make_shared<ServerPodClientProvider>(m_server.baseUrl(),
                                                                     std::make_shared<FixedKey>(), m_timers)),
          m_provider(std::make_shared<ServerPodWebSocketProvider>(m_clientProvider, m_internet, m_timers)),
          m_repository(
              std::make_shared<ConnectionRepositoryImpl>(ConnectionSources::of(m_provider, m_internet))),
          m_bloc(new GeneralBloc(std::make_shared<ObserveConnectionDataUseCase>(m_repository))) {
        QObject::connect(m_bloc, &GeneralBloc::stateUpdated, m_bloc, [this] { ++m_states; });
        m_statusSubscription = m_provider->onConnectionStatusChanged().listen(
            [this](const StreamingStatus &status) { m_connected = status == StreamingStatus::connected; });
    }

    ~WholePath() {
        m_statusSubscription.cancel();
        m_bloc->close(); // deletes itself once idle
        m_provider->dispose();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    bool waitUntilConnected() {
        const QDeadlineTimer deadline(10000);
        while (!(m_connected && m_internet->hasInternet()) && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return m_connected && m_internet->hasInternet();
    }

    // One frame as the socket would hand it over, then one turn of the event loop.
    void receive(const QString &frame) {
        m_clientProvider->client().streaming().receiveTextFrame(frame);
        QCoreApplication::processEvents();
    }

    std::int64_t states() const { return m_states; }
    // The bloc's latest state has the address and place: online, connected and the message decoded.
    bool showsConnectionData() const {
        const auto &data = m_bloc->state().deviceConnectionData;
        return data && data->connectivity() == ConnectivityKind::wifi && data->connectionData().has_value();
    }

private:
    SystemTimerSource m_timers;
    PongServer m_server;
    std::shared_ptr<InternetConnectionManager> m_internet;
    std::shared_ptr<ServerPodClientProvider> m_clientProvider;
    std::shared_ptr<ServerPodWebSocketProvider> m_provider;
    std::shared_ptr<ConnectionRepositoryImpl> m_repository;
    GeneralBloc *m_bloc;
    Subscription m_statusSubscription;
    bool m_connected = false;
    std::int64_t m_states = 0;
};

void BM_WholeReceivePath(benchmark::State &state) {
    WholePath path;
    if (!path.waitUntilConnected()) {
        state.SkipWithError("the streaming connection did not open");
        return;
    }
    const QString frame = deviceStatusFrame();
    const std::int64_t before = path.states();
    for (auto _ : state)
        path.receive(frame);
    // Every message is a new state of the bloc, equal ones included.
    if (path.states() - before != state.iterations())
        state.SkipWithError("a message did not reach the bloc");
    else if (!path.showsConnectionData())
        state.SkipWithError("the last state does not show the device's connection");
    state.SetItemsProcessed(state.iterations());
    state.counters["states"] = benchmark::Counter(double(path.states() - before));
}

// Resident set before and after 100,000 messages through the whole path: flat means nothing is kept
// per message. Run once; its time is not the point.
void BM_WholeReceivePathResident(benchmark::State &state) {
    constexpr int kMessages = 100000;
    WholePath path;
    if (!path.waitUntilConnected()) {
        state.SkipWithError("the streaming connection did not open");
        return;
    }
    const QString frame = deviceStatusFrame();
    // Allocator pools and caches settle on the first messages.
    for (int i = 0; i < 1000; ++i)
        path.receive(frame);
    double rssBefore = 0;
    double rssAfter = 0;
    std::int64_t states = 0;
    for (auto _ : state) {
        rssBefore = residentKiB();
        const std::int64_t first = path.states();
        for (int i = 0; i < kMessages; ++i)
            path.receive(frame);
        states = path.states() - first;
        rssAfter = residentKiB();
    }
    if (states != kMessages)
        state.SkipWithError("a message did not reach the bloc");
    state.counters["messages"] = benchmark::Counter(kMessages);
    state.counters["rss_before_KiB"] = benchmark::Counter(rssBefore);
    state.counters["rss_after_KiB"] = benchmark::Counter(rssAfter);
    state.counters["rss_growth_KiB"] = benchmark::Counter(rssAfter - rssBefore);
}

} // namespace

BENCHMARK(BM_ReceiveDeviceStatus);
BENCHMARK(BM_ReceiveServerException);
BENCHMARK(BM_WholeReceivePath);
BENCHMARK(BM_WholeReceivePathResident)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
