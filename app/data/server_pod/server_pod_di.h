#pragma once

#include "corvane_client/di/di_groups.h"

namespace corvane {

// The key manager, the endpoint client's provider and the backend facade, each once its
// predecessor is ready.
class ServerPodDI final : public SingleZoneDI {
public:
    void setup(const AppEnvironment &env) const override;
};

} // namespace corvane
