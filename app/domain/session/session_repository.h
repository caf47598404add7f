#pragma once

#include "core/device_info/device_info.h"

#include <QCoroTask>
#include <QString>
#include <chrono>
#include <optional>

namespace corvane {

// How a renewal of the stored session ended.
enum class SessionRenewal {
    // The new pair is stored.
    renewed,
    // It cannot succeed, now or later: no stored session, the refresh token has expired, or the
    // identity server or the backend refused the session. Only a new sign-in helps.
    ended,
    // It may succeed later (no network, no answer, a server error): the old pair stays stored.
    failed,
};

// The backend session of the signed-in employee: opened at sign-in, checked (and renewed when near
// its end) at start-up, renewed while signed in, ended at logout.
class SessionRepository {
public:
    virtual ~SessionRepository() = default;

    // Exchanges the Google access token at the identity server, logs this device in at the backend and
    // stores the backend's session.
    virtual QCoro::Task<> startSession(DeviceInfo deviceInfo, QString googleAccessToken) = 0;
    // Whether the stored session can be used; renews its tokens first when they are near their end.
    virtual QCoro::Task<bool> isSessionValid() = 0;
    // Renews the stored session now, whether or not it is due. One renewal runs at a time: whoever asks
    // while one runs gets its outcome. Never fails.
    virtual QCoro::Task<SessionRenewal> renewSession() = 0;
    // How long until the stored session is due for renewal (zero when due now); none without a stored
    // session whose tokens can be read.
    virtual std::optional<std::chrono::milliseconds> timeUntilRenewal() const = 0;
    // Ends the session at the identity server and the backend; never fails.
    virtual QCoro::Task<> endSession() = 0;
};

} // namespace corvane
