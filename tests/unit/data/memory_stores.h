/*
 * In-memory KeyValueStore and SecretStore for tests. Each keeps its data in a public map that a
 * test can fill in beforehand or inspect afterwards. Each write, remove and clear is appended to
 * operations in call order, while reads are never recorded.
 */
#pragma once

#include "core/exceptions/corvane_error.h"
#include "core/platform/key_value_store.h"

#include <QStringList>

// In-memory stores that record what reached them, in order.
class MemoryKeyValueStore final : public corvane::KeyValueStore {
public:
    QVariantMap values;
    QStringList operations;
    // When failWrites is set, write throws before recording or storing anything, so a failed write
    // leaves no trace in operations or values.
    bool failWrites = false;

    // readAll hands back a copy of the whole map and is not recorded.
    QVariantMap readAll() override { return values; }
    QCoro::Task<> write(QString key, QVariant value) override {
        if (failWrites)
            throw corvane::CorvaneError(QStringLiteral("disk full"));
        operations.append(QStringLiteral("write ") + key);
        values.insert(key, value);
        co_return;
    }
    QCoro::Task<> remove(QString key) override {
        operations.append(QStringLiteral("remove ") + key);
        values.remove(key);
        co_return;
    }
    // A clear is recorded as one entry, whatever number of keys it drops.
    QCoro::Task<> clear() override {
        operations.append(QStringLiteral("clear"));
        values.clear();
        co_return;
    }
};

class MemorySecretStore final : public corvane::SecretStore {
public:
    QMap<QString, QString> values;
    QStringList operations;

    // read gives nullopt only when the key is absent, so a stored empty value is told apart from a
    // missing one.
    QCoro::Task<std::optional<QString>> read(QString key) override {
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
