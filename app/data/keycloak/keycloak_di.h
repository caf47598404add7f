#pragma once

#include "corvane_client/di/di_groups.h"

namespace corvane {

// The identity server's provider.
class KeycloakDI final : public SingleZoneDI {
public:
    void setup(const AppEnvironment &env) const override;
};

} // namespace corvane
