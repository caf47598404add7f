#include "navigation_di.h"

#include "core/di/service_locator.h"
#include "features/navigation/app_router.h"

namespace corvane {

void NavigationDI::setup(const AppEnvironment &env) const {
    const auto router = std::make_shared<AppRouter>();
    env.locator.registerSingleton<AppRouter>(router);
    // The same router, for the layers below that may only know what they need of it.
    env.locator.registerSingleton<AuthZoneRouter>(router);
}

} // namespace corvane
