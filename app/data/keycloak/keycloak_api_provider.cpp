/*
 * Talks to the identity server's token endpoint and keeps the tokens of the latest successful
 * exchange or refresh until endSession clears them.
 */
#include "keycloak_api_provider.h"

#include "data/keycloak/keycloak_query.h"

namespace corvane {

KeycloakApiProvider::KeycloakApiProvider(AppConfig config, QObject *parent)
    : ApiProviderCore(config.identityServerUrl, parent), m_config(std::move(config)) {
    // The config holds the timeout in whole seconds.
    setTimeout(std::chrono::seconds(m_config.identityServerTimeoutSeconds));
}

QCoro::Task<KeycloakSession> KeycloakApiProvider::startSession(QString googleAccessToken) {
    const KeycloakSession session = co_await post<KeycloakSession>(
        KeycloakQuery::tokens(m_config, googleAccessToken), &KeycloakSession::fromJson);
    // Set only after the post succeeds; a failure throws first and leaves the earlier session in
    // place.
    m_session = session;
    co_return session;
}

QCoro::Task<KeycloakSession> KeycloakApiProvider::refreshSession(QString refreshToken) {
    const KeycloakSession session = co_await post<KeycloakSession>(
        KeycloakQuery::refresh(m_config, refreshToken), &KeycloakSession::fromJson);
    // A refresh replaces the kept session in the same way as an exchange.
    m_session = session;
    co_return session;
}

QCoro::Task<> KeycloakApiProvider::endSession() {
    m_session.reset();
    co_return;
}

} // namespace corvane
