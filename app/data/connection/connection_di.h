#pragma once

#include "core/di/di_group.h"

namespace corvane {

// While signed in: the combined connection data the General tab follows.
class ConnectionDI final : public SingleZoneDI {
public:
    void setup(const AppEnvironment &env) const override;
};

} // namespace corvane
