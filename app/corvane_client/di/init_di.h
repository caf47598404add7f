#pragma once

#include "core/di/app_scopes.h"

#include <memory>

namespace corvane {

struct AppEnvironment;

// Builds the two scope records, registers AppScopes in the base scope and pushes the pre-auth scope.
// Returns without waiting for readiness.
std::shared_ptr<AppScopes> initDI(AppEnvironment &env);

void pushPreAuthScope(const AppEnvironment &env);
void pushAuthScope(const AppEnvironment &env);

} // namespace corvane
