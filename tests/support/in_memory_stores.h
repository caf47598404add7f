#pragma once

#include "core/exceptions/corvane_error.h"
#include "core/platform/key_value_store.h"
#include "core/platform/platform_services.h"

#include <QMap>
#include <QStringList>

namespace corvane::testing {

// In-memory stores that record what reached them, in order, and can be made to fail.
class InMemoryKeyValueStore final : public KeyValueStore {
public:
    QVariantMap values;
    QStringList operations;
    bool failWrites = false;

    QVariantMap readAll() override { return values; }
    QCoro::Task<> write(QString key, QVariant value) override {
        if (failWrites)
            throw CorvaneError(QStringLiteral("disk full"));
        operations.append(QStringLiteral("write ") + key);
        values.insert(key, value);
        co_return;
    }
    QCoro::Task<> remove(QString key) override {
        operations.append(QStringLiteral("remove ") + key);
        values.remove(key);
        co_return;
    }
    QCoro::Task<> clear() override {
        operations.append(QStringLiteral("clear"));
        values.clear();
        co_return;
    }
};

class InMemorySecretStore final : public SecretStore {
public:
    QMap<QString, QString> values;
    QStringList operations;
    bool failReads = false;

    QCoro::Task<std::optional<QString>> read(QString key) override {
        if (failReads)
            throw CorvaneError(QStringLiteral("the keyring is locked"));
        if (!values.contains(key))
            co_return std::nullopt;
        co_return values.value(key);
    }
    QCoro::Task<> write(QString key, QString value) override {
        operations.append(QStringLiteral("write ") + key);
        values.insert(key, value);
        co_return;
    }
    QCoro::Task<> remove(QString key) override {
        operations.append(QStringLiteral("remove ") + key);
        values.remove(key);
        co_return;
    }
};

class FixedAppInfo final : public AppInfoService {
public:
    QCoro::Task<AppInfo> appInfo() override {
        co_return AppInfo{.appName = QStringLiteral("Corvane"),
                          .version = QStringLiteral("1.0.0"),
                          .buildNumber = QStringLiteral("1")};
    }
};

// Platform services with in-memory stores and the application's facts, enough for the scopes to become
// ready.
inline PlatformServices platformWithStores() {
    PlatformServices platform;
    platform.keyValueStore = std::make_shared<InMemoryKeyValueStore>();
    platform.secretStore = std::make_shared<InMemorySecretStore>();
    platform.appInfo = std::make_shared<FixedAppInfo>();
    return platform;
}

} // namespace corvane::testing
