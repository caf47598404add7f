/*
 * Registers the preferences provider as an asynchronously built singleton over the platform's
 * plain and secret stores, opened the first time it is resolved.
 */
#include "shared_preferences_di.h"

#include "core/di/service_locator.h"
#include "data/shared_preferences/shared_preferences_provider.h"

namespace corvane {

namespace {
QCoro::Task<std::shared_ptr<SharedPreferencesProvider>>
openPreferences(std::shared_ptr<KeyValueStore> plain, std::shared_ptr<SecretStore> secrets) {
    auto provider = std::make_shared<SharedPreferencesProvider>(std::move(plain), std::move(secrets));
    // Awaited before the provider is returned, so whoever resolves it gets one whose values are
    // loaded.
    co_await provider->initialize();
    co_return provider;
}
} // namespace

void SharedPreferencesDI::setup(const AppEnvironment &env) const {
    env.locator.registerSingletonAsync<SharedPreferencesProvider>(
        [plain = env.platform.keyValueStore, secrets = env.platform.secretStore] {
            return openPreferences(plain, secrets);
        });
}

} // namespace corvane
