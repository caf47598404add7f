// What decoding through the protocol costs beside parsing the same bytes as plain JSON: a streaming
// device-status message (class-name envelope) and a 50-device answer of myDevices.
#include "backend_client/corvane_be_client/protocol.h"

#include <benchmark/benchmark.h>

using namespace corvane;
using namespace corvane::backend;

namespace {

// Both device-status benchmarks decode these same bytes, so the gap between their timings is what
// the protocol decode adds on top of plain JSON parsing.
QByteArray deviceStatusMessage() {
    return QByteArrayLiteral(
        R"({"className":"devices.DeviceConnectionStatus","data":{"ip":"203.0.113.42","location":{"id":17,)"
        R"("country":{"id":3,"name":"Serbia","code":"RS"},"city":{"id":9,"name":"Novi Sad","countryId":3}},)"
        R"("dateTime":"2024-03-05T08:09:10.123456Z"}})");
}

// Builds a JSON array of 50 device objects that differ only by index. For example, entry 4 has
// name "MacBook Pro 4", a string udid ending in 100004, isDefault false and day digit 5.
QByteArray myDevicesAnswer() {
    QByteArray out = "[";
    for (int i = 0; i < 50; ++i) {
        // A comma goes before every entry except the first, so the array has no trailing comma.
        if (i)
            out += ',';
        // The udid is null when i is a multiple of 3 (0, 3, 6 …) and a string otherwise. Only
        // entry 0 is default. The day digit runs 1 + i % 9, from 1 to 9, so it stays one digit
        // after the fixed "0".
        out += R"({"id":)" + QByteArray::number(i) + R"(,"name":"MacBook Pro )" + QByteArray::number(i) +
               R"(","serialNumber":"C02XG0FDH7JY)" + QByteArray::number(i) + R"(","udid":)" +
               (i % 3 ? QByteArray(R"("8F2C6A1E-4B7D-4E2A-9C3F-)") + QByteArray::number(100000 + i) + '"'
                      : QByteArray("null")) +
               R"(,"model":"MacBookPro18,1","system":0,"isDefault":)" + (i == 0 ? "true" : "false") +
               R"(,"addedAt":"2024-01-0)" + QByteArray::number(1 + i % 9) +
               R"(T10:00:00.000Z","lastUpdated":"2024-03-05T08:09:10.123Z"})";
    }
    return out + "]";
}

void BM_DeviceStatus_PlainJsonParse(benchmark::State &state) {
    const QByteArray bytes = deviceStatusMessage();
    // DoNotOptimize keeps the parse result from being discarded as unused, so the parse is really
    // timed.
    for (auto _ : state)
        benchmark::DoNotOptimize(json::parse(bytes));
    // Gives throughput as iterations times message size, so both variants of a message report
    // comparable bytes per second.
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

void BM_DeviceStatus_ProtocolDecodeWithType(benchmark::State &state) {
    const QByteArray bytes = deviceStatusMessage();
    for (auto _ : state) {
        const ProtocolValue value = Protocol::decodeWithType(bytes);
        // The typed get is inside the loop, so the timing covers both the envelope decode and
        // extracting the DeviceConnectionStatus.
        benchmark::DoNotOptimize(value.get<devices::DeviceConnectionStatus>());
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

void BM_MyDevices50_PlainJsonParse(benchmark::State &state) {
    const QByteArray bytes = myDevicesAnswer();
    for (auto _ : state)
        benchmark::DoNotOptimize(json::parse(bytes));
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

void BM_MyDevices50_ProtocolDecode(benchmark::State &state) {
    const QByteArray bytes = myDevicesAnswer();
    for (auto _ : state) {
        // Decodes straight into a list of UserDevice. Its size goes to DoNotOptimize so the
        // decoded list counts as used.
        const auto devices = Protocol::decode<QList<devices::UserDevice>>(bytes);
        benchmark::DoNotOptimize(devices.size());
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

} // namespace

BENCHMARK(BM_DeviceStatus_PlainJsonParse);
BENCHMARK(BM_DeviceStatus_ProtocolDecodeWithType);
BENCHMARK(BM_MyDevices50_PlainJsonParse);
BENCHMARK(BM_MyDevices50_ProtocolDecode);
BENCHMARK_MAIN();
