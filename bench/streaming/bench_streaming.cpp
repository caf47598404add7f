// The receive path of the streaming connection, without the network: a text frame as the socket hands
// it over, parsed, decoded, delivered to its endpoint's message stream and from there to the latest-value
// stream that the connection data follows. Reported as messages per second.
#include "backend_client/corvane_be_client/client.h"
#include "data/web_sockets/web_socket_endpoint.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

using namespace corvane;
using namespace corvane::backend;

namespace {

class NoKey final : public AuthenticationKeyManager {
public:
    QCoro::Task<std::optional<QString>> get() override { co_return std::nullopt; }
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

} // namespace

BENCHMARK(BM_ReceiveDeviceStatus);
BENCHMARK(BM_ReceiveServerException);

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
