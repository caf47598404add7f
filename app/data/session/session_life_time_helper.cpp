/*
 * Derives session timings from the access and refresh tokens' issued-at and expiry claims,
 * measured against a clock that gives microseconds since the epoch. Lifetime and remaining time
 * decide whether a session is in its last tenth. timeUntilRefresh gives how long until that point,
 * rounded so that waking then finds the session due. canRefresh compares the refresh token's
 * expiry with now.
 */
#include "session_life_time_helper.h"

#include "core/utils/token_payload.h"

namespace corvane {

using backend::authorization::AuthSession;
using std::chrono::duration_cast;
using std::chrono::microseconds;
using std::chrono::seconds;

// The default clock is wall time, so a change to the system time shifts every result.
SessionLifeTimeHelper::Clock SessionLifeTimeHelper::systemClock() {
    return [] {
        return duration_cast<microseconds>(std::chrono::system_clock::now().time_since_epoch());
    };
}

microseconds SessionLifeTimeHelper::accessTokenLifeTime(const AuthSession &session) const {
    const seconds issuedAt(TokenPayload::read(session.access()).issuedAtSeconds());
    return m_clock() - issuedAt;
}

microseconds SessionLifeTimeHelper::remainingAccessTokenTime(const AuthSession &session) const {
    const seconds expiresAt(TokenPayload::read(session.access()).expiresAtSeconds());
    return expiresAt - m_clock();
}

// Age plus remaining time is roughly expiry minus issue time; the two separate clock reads nearly
// cancel.
microseconds SessionLifeTimeHelper::tokenExpirationTime(const AuthSession &session) const {
    const microseconds lived = accessTokenLifeTime(session);
    return lived + remainingAccessTokenTime(session);
}

microseconds SessionLifeTimeHelper::refreshTokenExpireDate(const AuthSession &session) const {
    return seconds(TokenPayload::read(session.refresh()).expiresAtSeconds());
}

bool SessionLifeTimeHelper::canRefresh(const AuthSession &session) const {
    const microseconds expiresAt = refreshTokenExpireDate(session);
    return expiresAt > m_clock();
}

// For a 300 s token, 0.1 × lifetime is at or just under 30. With 29.5 s left, remaining truncates
// to 29, so the session is due; with 30.5 s left, it truncates to 30, so it is not.
bool SessionLifeTimeHelper::shouldRefresh(const AuthSession &session) const {
    // duration_cast truncates toward zero, as the whole-second comparison requires.
    const qint64 lifetime = duration_cast<seconds>(tokenExpirationTime(session)).count();
    const qint64 remaining = duration_cast<seconds>(remainingAccessTokenTime(session)).count();
    return 0.1 * double(lifetime) > double(remaining);
}

microseconds SessionLifeTimeHelper::timeUntilRefresh(const AuthSession &session) const {
    const TokenPayload access = TokenPayload::read(session.access());
    const microseconds expiresAt = seconds(access.expiresAtSeconds());
    const microseconds lifetime = expiresAt - seconds(access.issuedAtSeconds());
    // A tenth of the lifetime, rounded up to whole seconds: the check compares whole seconds, so
    // waking earlier would find the session not yet due.
    const microseconds margin = duration_cast<seconds>(lifetime / 10 + seconds(1) - microseconds(1));
    // Clamped, so an overdue session reports zero rather than a negative wait.
    return std::max(microseconds(0), expiresAt - margin - m_clock());
}

microseconds SessionLifeTimeHelper::ownLifetime(const AuthSession &session) const {
    const TokenPayload access = TokenPayload::read(session.access());
    return seconds(access.expiresAtSeconds() - access.issuedAtSeconds());
}

microseconds SessionLifeTimeHelper::issuedAt(const AuthSession &session) const {
    return seconds(TokenPayload::read(session.access()).issuedAtSeconds());
}

} // namespace corvane
