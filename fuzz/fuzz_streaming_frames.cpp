// Any text as a frame of the streaming connection, through the real receive path of a real client:
// parsing, decoding and the endpoint lookup, without a socket. A frame never escapes as an exception, and
// a message reaches an endpoint only when the frame names one.
#include "backend_client/corvane_be_client/client.h"

#include <QCoreApplication>
#include <cstdlib>
#include <vector>

using namespace corvane;
using namespace corvane::backend;

namespace {

class NoKey final : public AuthenticationKeyManager {
public:
    QCoro::Task<std::optional<QString>> get() override { co_return std::nullopt; }
};

struct Fixture {
    SystemTimerSource timers;
    // Port 9 is never dialled: nothing here opens the connection.
    Client client{QStringLiteral("http://127.0.0.1:9/"), std::make_shared<NoKey>(), timers};
    std::vector<Subscription> subscriptions;
    int delivered = 0;

    Fixture() {
        // Listening keeps the endpoints' queues from holding every message of the run.
        for (ModuleCallerBase *module : std::initializer_list<ModuleCallerBase *>{
                 &client.modules().auth, &client.modules().company, &client.modules().device,
                 &client.modules().employee, &client.modules().loca}) {
            const auto &endpoints = module->endpointRefLookup();
            for (auto it = endpoints.begin(); it != endpoints.end(); ++it)
                subscriptions.push_back(
                    it.value()->messages().stream().listen([this](const ProtocolValue &value) {
                        ++delivered;
                        if (value.entity())
                            (void)value.entity()->toString();
                    }));
        }
    }
};

Fixture *fixture = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    static QCoreApplication app(*argc, *argv);
    static Fixture instance;
    fixture = &instance;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const int before = fixture->delivered;
    fixture->client.streaming().receiveTextFrame(text);
    if (fixture->delivered > before + 1)
        std::abort();
    if (fixture->delivered != before && !text.contains(QLatin1String("endpoint")))
        std::abort();
    return 0;
}
