// Any text as a token: reading gives claims or a TokenPayloadError, and the instants it gives are
// within the range the rest of the client computes with.
#include "core/utils/token_payload.h"

#include <cstdlib>

using namespace corvane;

namespace {

constexpr qint64 kMaxSeconds = 4'000'000'000'000LL;

void checkRange(qint64 seconds) {
    if (seconds > kMaxSeconds || seconds < -kMaxSeconds)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString token = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    std::optional<TokenPayload> payload;
    try {
        payload = TokenPayload::read(token);
    } catch (const TokenPayloadError &) {
        return 0;
    }
    if (!payload->claims().is_object())
        std::abort();
    try {
        checkRange(payload->expiresAtSeconds());
    } catch (const TokenPayloadError &) {
    }
    try {
        checkRange(payload->issuedAtSeconds());
    } catch (const TokenPayloadError &) {
    }
    return 0;
}
