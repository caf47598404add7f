/*
 * Declares the core and data registration groups, each filling the pre-auth and post-auth zones of
 * MultiZoneDI.
 */
#pragma once

#include "core/di/di_group.h"

namespace corvane {

class CoreDI final : public MultiZoneDI {
public:
    void setupPreAuth(const AppEnvironment &env) const override;
    void setupPostAuth(const AppEnvironment &env) const override;
};

class DataDI final : public MultiZoneDI {
public:
    void setupPreAuth(const AppEnvironment &env) const override;
    void setupPostAuth(const AppEnvironment &env) const override;
};

} // namespace corvane
