/*
 * Declares the login payload: access and refresh token strings plus the device's DeviceInfo,
 * serialised by EndpointLogin::call.
 */
#pragma once

#include "backend_client/devices_client/device_info.h"
#include "backend_client/protocol/protocol_entity.h"

namespace corvane::backend::authorization {

class LoginInput final : public ::corvane::backend::ProtocolEntity {
    CORVANE_PROTOCOL_CLASS(LoginInput, (QString, access), (QString, refresh),
                           (devices::DeviceInfo, deviceInfo))
};

} // namespace corvane::backend::authorization
