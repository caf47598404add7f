#pragma once

#include "backend_client/authorization_client/auth_session.h"

#include <chrono>
#include <functional>

namespace corvane {

// When a stored session's tokens run out. Every term reads the clock anew when it is evaluated, so a
// check made of several terms may see slightly different instants. A token whose payload or claims
// cannot be read raises TokenPayloadError.
class SessionLifeTimeHelper {
public:
    // The current instant as microseconds since the Unix epoch.
    using Clock = std::function<std::chrono::microseconds()>;

    explicit SessionLifeTimeHelper(Clock clock = systemClock()) : m_clock(std::move(clock)) {}

    static Clock systemClock();

    // The access token's whole lifetime: how long ago it was issued plus how long it has left.
    std::chrono::microseconds tokenExpirationTime(const backend::authorization::AuthSession &session) const;
    // The refresh token's expiry, as microseconds since the Unix epoch.
    std::chrono::microseconds
    refreshTokenExpireDate(const backend::authorization::AuthSession &session) const;
    // The refresh token has not expired yet.
    bool canRefresh(const backend::authorization::AuthSession &session) const;
    // Less than a tenth of the access token's lifetime is left, counted in whole seconds; always true
    // once it has expired.
    bool shouldRefresh(const backend::authorization::AuthSession &session) const;
    // How long until shouldRefresh turns true: the access token's expiry less a tenth of its lifetime,
    // from now; zero once that moment has passed.
    std::chrono::microseconds timeUntilRefresh(const backend::authorization::AuthSession &session) const;
    // The access token's own lifetime by its claims ("exp" less "iat"), whatever the local clock says.
    std::chrono::microseconds ownLifetime(const backend::authorization::AuthSession &session) const;
    // The access token's "iat", as microseconds since the Unix epoch.
    std::chrono::microseconds issuedAt(const backend::authorization::AuthSession &session) const;
    // The clock every term reads.
    std::chrono::microseconds now() const { return m_clock(); }

private:
    std::chrono::microseconds accessTokenLifeTime(const backend::authorization::AuthSession &session) const;
    std::chrono::microseconds
    remainingAccessTokenTime(const backend::authorization::AuthSession &session) const;

    Clock m_clock;
};

} // namespace corvane
