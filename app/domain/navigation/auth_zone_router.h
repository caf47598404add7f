#pragma once

#include <QCoroTask>

namespace corvane {

// What the session's use cases need of navigation: leaving for the sign-in page. The application's
// router provides it.
class AuthZoneRouter {
public:
    virtual ~AuthZoneRouter() = default;
    // Replaces every page with the sign-in page; completes once it is shown.
    virtual QCoro::Task<> goToNonAuthZone() = 0;
};

} // namespace corvane
