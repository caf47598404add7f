#pragma once

#include "core/di/di_group.h"

namespace corvane {

// Before sign-in: the backend's session calls and the session repository over them, the identity
// server and the store. While signed in: the keeper that renews the session during the run.
class SessionDI final : public MultiZoneDI {
public:
    void setupPreAuth(const AppEnvironment &env) const override;
    void setupPostAuth(const AppEnvironment &env) const override;
};

} // namespace corvane
