// Any bytes as the identity server's token answer, decoded the way the HTTP layer hands it over (JSON
// parse, then the session reader): a session or a JsonDecodeError. A session read survives its own
// encoding unchanged.
#include "data/keycloak/keycloak_session.h"

#include <cstdlib>
#include <optional>

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    std::optional<KeycloakSession> session;
    try {
        session = KeycloakSession::fromJson(json::parse(bytes));
    } catch (const JsonDecodeError &) {
        return 0;
    }
    (void)session->toString();
    const QByteArray again = QByteArray::fromStdString(json::dump(session->toJson()));
    if (!(KeycloakSession::fromJson(json::parse(again)) == *session))
        std::abort();
    return 0;
}
