#pragma once

#include "core/di/di_group.h"

namespace corvane {

// The identity server's provider.
class KeycloakDI final : public SingleZoneDI {
public:
    void setup(const AppEnvironment &env) const override;
};

} // namespace corvane
