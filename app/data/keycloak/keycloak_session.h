#pragma once

#include "core/utils/record.h"

namespace corvane {

// The identity server's token pair.
class KeycloakSession final {
    CORVANE_RECORD(KeycloakSession, (QString, accessToken), (QString, refreshToken))

public:
    // {"access_token": ..., "refresh_token": ...}, in this order.
    Json toJson() const;
    // Reads the identity server's token response: other keys are ignored; a missing key or a value
    // that is not text raises JsonDecodeError.
    static KeycloakSession fromJson(const Json &data);
    // "KeycloakSession(accessToken: ..., refreshToken: ...)", for diagnostics only.
    QString toString() const { return record::recordText(*this); }
};

} // namespace corvane
