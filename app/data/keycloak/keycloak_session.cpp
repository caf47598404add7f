/*
 * Converts the identity server's token pair to and from JSON. toJson writes both tokens under
 * fixed keys. fromJson rejects anything but an object, then reads each key through textAt, so the
 * first missing or non-text value stops the decode with a JsonDecodeError naming that key.
 */
#include "keycloak_session.h"

namespace corvane {

namespace {
constexpr const char *kAccessTokenKey = "access_token";
constexpr const char *kRefreshTokenKey = "refresh_token";

// Reads one required text field; the error names the key and, for a wrong type, json::kindOf's
// name for what was found.
QString textAt(const Json &data, const char *key) {
    const auto it = data.find(key);
    if (it == data.end())
        throw JsonDecodeError(QStringLiteral("KeycloakSession: \"%1\" is missing").arg(QLatin1String(key)));
    if (!it->is_string()) {
        throw JsonDecodeError(QStringLiteral("KeycloakSession: \"%1\" is %2, not a text")
                                  .arg(QLatin1String(key), json::kindOf(*it)));
    }
    return json::toQString(it->get<std::string>());
}
} // namespace

Json KeycloakSession::toJson() const {
    Json out = Json::object();
    out[kAccessTokenKey] = json::toStd(accessToken());
    out[kRefreshTokenKey] = json::toStd(refreshToken());
    return out;
}

KeycloakSession KeycloakSession::fromJson(const Json &data) {
    if (!data.is_object())
        throw JsonDecodeError(
            QStringLiteral("KeycloakSession: expected an object, got %1").arg(json::kindOf(data)));
    // Braced initializers are evaluated in order, so a bad access_token is reported before
    // refresh_token is looked at.
    return KeycloakSession(
        {.accessToken = textAt(data, kAccessTokenKey), .refreshToken = textAt(data, kRefreshTokenKey)});
}

} // namespace corvane
