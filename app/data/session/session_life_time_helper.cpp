#include "session_life_time_helper.h"

#include "core/utils/token_payload.h"

namespace corvane {

using backend::authorization::AuthSession;
using std::chrono::duration_cast;
using std::chrono::microseconds;
using std::chrono::seconds;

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

bool SessionLifeTimeHelper::shouldRefresh(const AuthSession &session) const {
    // duration_cast truncates toward zero, as the whole-second comparison requires.
    const qint64 lifetime = duration_cast<seconds>(tokenExpirationTime(session)).count();
    const qint64 remaining = duration_cast<seconds>(remainingAccessTokenTime(session)).count();
    return 0.1 * double(lifetime) > double(remaining);
}

} // namespace corvane
