#pragma once

#include <QString>
#include <QVariant>
#include <QCoroTask>

#include <optional>

namespace corvane {

// Persistent per-user store of texts and booleans (the plain preferences file).
class KeyValueStore {
public:
    virtual ~KeyValueStore() = default;
    virtual QVariantMap readAll() = 0;
    virtual QCoro::Task<> write(QString key, QVariant value) = 0;
    virtual QCoro::Task<> remove(QString key) = 0;
    virtual QCoro::Task<> clear() = 0;
};

// Store for secrets such as tokens: the OS credential store, or a file only the user may read.
class SecretStore {
public:
    virtual ~SecretStore() = default;
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    virtual QCoro::Task<> remove(QString key) = 0;
};

} // namespace corvane
