#pragma once

#include "core/exceptions/corvane_error.h"
#include "core/platform/key_value_store.h"

#include <QCoroTask>
#include <QSet>
#include <QStringList>
#include <QVariantMap>
#include <memory>
#include <optional>

namespace corvane {

// A stored value that is not of the kind its reader expects.
class StoredValueError : public CorvaneError {
public:
    using CorvaneError::CorvaneError;
};

// The opened per-user store: plain values in the preferences file, values under secret keys in the
// secret store. All values are loaded into memory when it opens: reads are synchronous and see every
// earlier write at once; writes update the copy first and then persist.
class PreferencesStore {
public:
    static QCoro::Task<std::shared_ptr<PreferencesStore>>
    open(std::shared_ptr<KeyValueStore> plain, std::shared_ptr<SecretStore> secrets, QStringList secretKeys);

    bool isSecretKey(const QString &key) const { return m_secretKeys.contains(key); }
    bool contains(const QString &key) const { return m_values.contains(key); }
    QStringList keys() const { return m_values.keys(); }

    // Nothing for an absent key; StoredValueError for a value of another kind.
    std::optional<QString> getString(const QString &key) const;
    std::optional<bool> getBool(const QString &key) const;

    // Each resolves to true once the value is persisted; a failure of the store is raised.
    QCoro::Task<bool> setString(QString key, QString value);
    QCoro::Task<bool> setBool(QString key, bool value);
    QCoro::Task<bool> remove(QString key);
    // Empties the whole store, secrets included.
    QCoro::Task<bool> clear();

private:
    PreferencesStore(std::shared_ptr<KeyValueStore> plain, std::shared_ptr<SecretStore> secrets,
                     QStringList secretKeys);

    std::shared_ptr<KeyValueStore> m_plain;
    std::shared_ptr<SecretStore> m_secrets;
    QSet<QString> m_secretKeys;
    QVariantMap m_values;
};

} // namespace corvane
