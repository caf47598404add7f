#include "navigation_di.h"

#include "core/di/service_locator.h"
#include "features/navigation/app_router.h"

namespace corvane {

void NavigationDI::setup(const AppEnvironment &env) const {
    env.locator.registerSingleton<AppRouter>(std::make_shared<AppRouter>());
}

} // namespace corvane
