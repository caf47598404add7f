#pragma once

#include "core/platform/key_value_store.h"
#include "core/platform/platform_services.h"

#include <QHash>

namespace corvane::testing {

class InMemoryKeyValueStore final : public KeyValueStore {
public:
    QVariantMap values;
    QVariantMap readAll() override { return values; }
    QCoro::Task<> write(QString key, QVariant value) override {
        values.insert(key, value);
        co_return;
    }
    QCoro::Task<> remove(QString key) override {
        values.remove(key);
        co_return;
    }
    QCoro::Task<> clear() override {
        values.clear();
        co_return;
    }
};

class InMemorySecretStore final : public SecretStore {
public:
    QHash<QString, QString> secrets;
    QCoro::Task<std::optional<QString>> read(QString key) override {
        co_return secrets.contains(key) ? std::optional<QString>(secrets.value(key)) : std::nullopt;
    }
    QCoro::Task<> write(QString key, QString value) override {
        secrets.insert(key, value);
        co_return;
    }
    QCoro::Task<> remove(QString key) override {
        secrets.remove(key);
        co_return;
    }
};

// Platform services with in-memory stores, enough for the pre-auth scope to become ready.
inline PlatformServices platformWithStores() {
    PlatformServices platform;
    platform.keyValueStore = std::make_shared<InMemoryKeyValueStore>();
    platform.secretStore = std::make_shared<InMemorySecretStore>();
    return platform;
}

} // namespace corvane::testing
