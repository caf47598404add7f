#pragma once

#include "corvane_client/di/di_groups.h"

namespace corvane {

class NavigationDI final : public SingleZoneDI {
public:
    void setup(const AppEnvironment &env) const override;
};

} // namespace corvane
