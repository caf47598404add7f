#pragma once

#include "core/di/di_group.h"

namespace corvane {

// Before sign-in: the Google sign-in, the auth repository and the sign-in and start-up check use
// cases. While signed in: logout.
class AuthDI final : public MultiZoneDI {
public:
    void setupPreAuth(const AppEnvironment &env) const override;
    void setupPostAuth(const AppEnvironment &env) const override;
};

} // namespace corvane
