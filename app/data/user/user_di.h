#pragma once

#include "core/di/di_group.h"

namespace corvane {

// Before sign-in: the profile fetch. While signed in: the stored profile and its use cases.
class UserDI final : public MultiZoneDI {
public:
    void setupPreAuth(const AppEnvironment &env) const override;
    void setupPostAuth(const AppEnvironment &env) const override;
};

} // namespace corvane
