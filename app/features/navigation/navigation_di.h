/*
 * Declares the navigation group's setup for the app environment.
 */
#pragma once

#include "core/di/di_group.h"

namespace corvane {

class NavigationDI final : public SingleZoneDI {
public:
    void setup(const AppEnvironment &env) const override;
};

} // namespace corvane
