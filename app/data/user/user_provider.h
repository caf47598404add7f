#pragma once

#include "domain/user/user.h"

#include <QCoroTask>

namespace corvane {

// The signed-in employee's profile as the backend knows it.
class UserProvider {
public:
    virtual ~UserProvider() = default;
    // Failures are the backend's AppExceptions.
    virtual QCoro::Task<User> fetchUser() = 0;
};

} // namespace corvane
