// Any bytes through decode-with-type and through the typed decoding of every protocol class. A value
// that decodes must encode and decode again to an equal value.
#include "backend_client/corvane_be_client/protocol.h"

#include <cstdio>
#include <cstdlib>

using namespace corvane;
using namespace corvane::backend;

namespace {

// Decodes the bytes as T and treats a CorvaneError as a rejected input. A value that did decode
// must encode and decode back to an equal value. The second decode sits outside the try, so a
// throw there also ends the run as a failure.
template <typename T>
void typed(QByteArrayView bytes) {
    T value;
    try {
        value = Protocol::decode<T>(bytes);
    } catch (const CorvaneError &) {
        return;
    }
    const QByteArray again = ProtocolSerializer::encodeUtf8(value);
    const T back = Protocol::decode<T>(again);
    if (!(back == value)) {
        // Prints the re-encoded bytes so that the failing case can be read from the log.
        std::fprintf(stderr, "round trip changed the value: %s\n", again.constData());
        std::abort();
    }
}

using Typed = void (*)(QByteArrayView);
// The table that the selector byte indexes; it has 27 entries, and each one runs the round trip
// for a single type.
constexpr Typed kTyped[] = {
    typed<authorization::AuthSession>,
    typed<authorization::LoginInput>,
    typed<authorization::RefreshTokenInput>,
    typed<authorization::AuthException>,
    typed<company::JobPosition>,
    typed<company::Office>,
    typed<company::OrgUnit>,
    typed<company::OrgUnitType>,
    typed<company::ProfessionalLevel>,
    typed<company::WorkFormat>,
    typed<devices::DeviceInfo>,
    typed<devices::UserDevice>,
    typed<devices::DeviceConnectionStatus>,
    typed<employee::User>,
    typed<employee::UserInputTesting>,
    typed<location::Country>,
    typed<location::City>,
    typed<location::Location>,
    typed<ServerException>,
    typed<QList<devices::UserDevice>>,
    typed<QList<location::Location>>,
    typed<std::optional<devices::DeviceConnectionStatus>>,
    typed<Timestamp>,
    typed<QByteArray>,
    typed<QUuid>,
    typed<double>,
    typed<qint64>,
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // An empty input has no selector byte, so there is nothing to run.
    if (size == 0)
        return 0;
    const QByteArrayView bytes(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    // The modulus is one past the table size, and that extra slot chooses the untyped path. For
    // example, with 27 entries a byte of 27 or 55 goes to decodeWithType, and a byte of 30 gives
    // 30 % 28 = 2, which is typed<authorization::RefreshTokenInput>.
    const std::size_t choice = data[0] % (std::size(kTyped) + 1);
    if (choice == std::size(kTyped)) {
        try {
            // The untyped path has no round trip. It only exercises toString on an entity and
            // raise on a protocol exception, and raise is expected to throw a ProtocolException.
            const ProtocolValue value = Protocol::decodeWithType(bytes);
            if (value.entity())
                (void)value.entity()->toString();
            if (value.protocolException()) {
                try {
                    value.raise();
                } catch (const ProtocolException &e) {
                    (void)e.what();
                }
            }
        } catch (const CorvaneError &) {
        }
        return 0;
    }
    kTyped[choice](bytes);
    return 0;
}
