/*
 * Declares the token refresh payload: the current access and refresh token strings.
 */
#pragma once

#include "backend_client/protocol/protocol_entity.h"

namespace corvane::backend::authorization {

class RefreshTokenInput final : public ::corvane::backend::ProtocolEntity {
    CORVANE_PROTOCOL_CLASS(RefreshTokenInput, (QString, access), (QString, refresh))
};

} // namespace corvane::backend::authorization
