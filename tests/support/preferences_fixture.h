#pragma once

#include "data/shared_preferences/shared_preferences_provider.h"

#include <QStringList>
#include <memory>

namespace corvane::testing {

class InMemoryKeyValueStore;
class InMemorySecretStore;

// SharedPreferencesProvider over the in-memory stores of the test support library, opened and ready.
class PreferencesFixture {
public:
    PreferencesFixture();
    ~PreferencesFixture();

    std::shared_ptr<SharedPreferencesProvider> preferences;

    // From now on, writes of these keys fail in the underlying store, to show what a failed write
    // leaves behind.
    void failWritesOf(const QStringList &keys) { *m_failing = keys; }

    // What a restart would find: the keys that reached the underlying stores, sorted.
    QStringList persistedKeys() const;

private:
    std::shared_ptr<InMemoryKeyValueStore> m_plain;
    std::shared_ptr<InMemorySecretStore> m_secrets;
    std::shared_ptr<QStringList> m_failing = std::make_shared<QStringList>();
};

} // namespace corvane::testing
