#pragma once

#include "core/di/di_group.h"

namespace corvane {

// While signed in: the device list's provider, repository and use case.
class DeviceDI final : public SingleZoneDI {
public:
    void setup(const AppEnvironment &env) const override;
};

} // namespace corvane
