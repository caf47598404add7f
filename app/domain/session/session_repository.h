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
    // It cannot succeed, now or later: no stored session, or the identity server or the backend
    // refused the session. Only a new sign-in helps.
    ended,
    // It may succeed later (no network, no answer, a server error): the old pair stays stored.
    failed,
};

// Where the last renewal that failed stumbled, for the employee to read which server is at fault.
enum class SessionRenewalFault {
    none,
    // The identity server refuses this application ("invalid_client"): a rotated client secret.
    identityServerRefusesClient,
    // The identity server failed otherwise: no answer, a server error, a proxy's page.
    identityServer,
    // The identity server renewed its tokens, the backend did not take them.
    backend,
    // The system's proxy wants credentials on the way to either server.
    proxyAuthenticationRequired,
    // The system's proxy cannot be reached or refuses the way to either server.
    proxy,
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
    // Where the last renewal stumbled; none after one that renewed or ended the session.
    virtual SessionRenewalFault lastRenewalFault() const = 0;
    // How long until the stored session is due for renewal (zero when due now); none without a stored
    // session whose tokens can be read. A pair renewed during this run is due after nine tenths of its
    // own lifetime from when it came, less a small random part, whatever the local clock says of its
    // claims; a pair stored before is judged by its claims against the local clock.
    virtual std::optional<std::chrono::milliseconds> timeUntilRenewal() const = 0;
    // Ends the session at the identity server and the backend; never fails.
    virtual QCoro::Task<> endSession() = 0;
};

} // namespace corvane
