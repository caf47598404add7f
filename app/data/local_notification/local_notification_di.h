#pragma once

#include "core/di/di_group.h"

namespace corvane {

// The desktop notifications' set-up, while signed in.
class LocalNotificationDI final : public SingleZoneDI {
public:
    void setup(const AppEnvironment &env) const override;
};

} // namespace corvane
