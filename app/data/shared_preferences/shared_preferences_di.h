#pragma once

#include "core/di/di_group.h"

namespace corvane {

// The persistent store, ready once its values are loaded.
class SharedPreferencesDI final : public SingleZoneDI {
public:
    void setup(const AppEnvironment &env) const override;
};

} // namespace corvane
