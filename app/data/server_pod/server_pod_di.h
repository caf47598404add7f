#pragma once

#include "core/di/di_group.h"

namespace corvane {

// The key manager, the endpoint client's provider and the backend facade, each once its
// predecessor is ready.
class ServerPodDI final : public SingleZoneDI {
public:
    void setup(const AppEnvironment &env) const override;
};

} // namespace corvane
