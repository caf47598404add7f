#pragma once

#include "core/di/di_group.h"

namespace corvane {

// The streaming connection's provider, once the backend client is ready; disposed with its scope.
class WebSocketsDI final : public SingleZoneDI {
public:
    void setup(const AppEnvironment &env) const override;
};

} // namespace corvane
