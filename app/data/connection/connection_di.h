#pragma once

#include "corvane_client/di/di_groups.h"

namespace corvane {

// While signed in: the combined connection data the General tab follows.
class ConnectionDI final : public SingleZoneDI {
public:
    void setup(const AppEnvironment &env) const override;
};

} // namespace corvane
