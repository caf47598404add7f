#pragma once

#include "corvane_client/di/di_groups.h"

namespace corvane {

// The backend's session calls and the session repository over them, the identity server and the store.
class SessionDI final : public SingleZoneDI {
public:
    void setup(const AppEnvironment &env) const override;
};

} // namespace corvane
