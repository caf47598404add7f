#pragma once

#include "core/di/app_environment.h"

namespace corvane {

// A stateless registration group whose services live in both zones.
class MultiZoneDI {
public:
    virtual ~MultiZoneDI() = default;
    virtual void setupPreAuth(const AppEnvironment &env) const = 0;
    virtual void setupPostAuth(const AppEnvironment &env) const = 0;
};

// A stateless registration group used in one zone.
class SingleZoneDI {
public:
    virtual ~SingleZoneDI() = default;
    virtual void setup(const AppEnvironment &env) const = 0;
};

} // namespace corvane
