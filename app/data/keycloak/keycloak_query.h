#pragma once

#include "core/config/app_config.h"
#include "core/network/api_provider_core.h"

namespace corvane {

// One request to the identity server's token endpoint. The body is sent as a form, as its content-type
// header says, with the fields in the order the builders give them.
class KeycloakQuery : public ApiQueryCore {
public:
    using ApiQueryCore::ApiQueryCore;

    // Exchanges a Google access token for the identity server's tokens.
    static KeycloakQuery tokens(const AppConfig &config, const QString &googleAccessToken);
    // Renews the identity server's tokens with its refresh token.
    static KeycloakQuery refresh(const AppConfig &config, const QString &refreshToken);

    // "/auth/realms/<realm>/protocol/openid-connect/token", relative to the identity server's base URL.
    static QString tokenPath(const QString &realm);

    static TextPairs tokensBodyBuilder(const AppConfig &config, const QString &googleAccessToken);
    static TextPairs tokensHeadersBuilder(const QString &googleAccessToken);
    static TextPairs refreshBodyBuilder(const AppConfig &config, const QString &refreshToken);
    static TextPairs refreshHeadersBuilder();
};

} // namespace corvane
