#pragma once

#include "backend_client/authorization_client/protocol.h"
#include "backend_client/company_client/protocol.h"
#include "backend_client/corvane_be_client/corvane_be_client_enums.h"
#include "backend_client/corvane_be_client/server_exception.h"
#include "backend_client/devices_client/protocol.h"
#include "backend_client/employee_client/protocol.h"
#include "backend_client/location_client/protocol.h"
#include "backend_client/protocol/protocol_serializer.h"

namespace corvane::backend {

// The main serializer: the transport and the streaming connection decode everything through it.
class Protocol final
    : public ModuleProtocol<Protocol, TypeList<KeyCloakExceptionType, ServerException, ServerExceptionType>,
                            TypeList<>, authorization::Protocol, company::Protocol, devices::Protocol,
                            employee::Protocol, location::Protocol> {
public:
    static const Protocol &instance();

    // Parses the text as JSON and decodes it as T.
    template <typename T>
    static T decode(const QString &text) {
        return instance().deserialize<T>(json::parse(text));
    }
    template <typename T>
    static T decode(QByteArrayView utf8) {
        return instance().deserialize<T>(json::parse(utf8));
    }
    template <typename T>
    static T decode(const QByteArray &utf8) {
        return decode<T>(QByteArrayView(utf8));
    }
    // Parses the text as a JSON object and decodes the class-name envelope it holds.
    static ProtocolValue decodeWithType(const QString &text);
    static ProtocolValue decodeWithType(QByteArrayView utf8);
    static ProtocolValue decodeWithType(const QByteArray &utf8) {
        return decodeWithType(QByteArrayView(utf8));
    }
    static ProtocolValue decodeEnvelope(Json envelope);

private:
    Protocol() = default;
};

} // namespace corvane::backend
