#pragma once

#include "corvane_client/di/di_groups.h"

namespace corvane {

// The desktop notifications' set-up, while signed in.
class LocalNotificationDI final : public SingleZoneDI {
public:
    void setup(const AppEnvironment &env) const override;
};

} // namespace corvane
