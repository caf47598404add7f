#pragma once

#include "backend_client/corvane_be_client/corvane_be_client_enums.h"
#include "backend_client/protocol/protocol_entity.h"
#include "core/exceptions/endpoint_call_exception.h"

namespace corvane::backend {

// The backend's own error object; raised as itself by the transport.
class ServerException final : public ::corvane::backend::ProtocolException,
                              public ::corvane::BackendServerError {
    CORVANE_PROTOCOL_CLASS(ServerException, (QString, message), (ServerExceptionType, errorType))

public:
    QString serverMessage() const override { return message(); }
    int serverErrorTypeIndex() const override { return ::corvane::enumIndex(errorType()); }
};

} // namespace corvane::backend
