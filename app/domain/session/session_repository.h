#pragma once

#include "core/device_info/device_info.h"

#include <QCoroTask>
#include <QString>

namespace corvane {

// The backend session of the signed-in employee: opened at sign-in, checked (and renewed when near
// its end) at start-up, ended at logout.
class SessionRepository {
public:
    virtual ~SessionRepository() = default;

    // Exchanges the Google access token at the identity server, logs this device in at the backend and
    // stores the backend's session.
    virtual QCoro::Task<> startSession(DeviceInfo deviceInfo, QString googleAccessToken) = 0;
    // Whether the stored session can be used; renews its tokens first when they are near their end.
    virtual QCoro::Task<bool> isSessionValid() = 0;
    // Ends the session at the identity server and the backend; never fails.
    virtual QCoro::Task<> endSession() = 0;
};

} // namespace corvane
