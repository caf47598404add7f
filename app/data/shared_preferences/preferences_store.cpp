/*
 * Serves per-user preferences from a map loaded in full when the store opens. Values under
 * declared secret keys are kept in the SecretStore; all other values are kept in the plain
 * KeyValueStore. open also moves any secret found in the plain file into the secret store. Reads
 * touch only the map. Writes change the map first, then persist to whichever store the key belongs
 * to.
 */
#include "preferences_store.h"

#include "core/logging/log_categories.h"

namespace corvane {

PreferencesStore::PreferencesStore(std::shared_ptr<KeyValueStore> plain, std::shared_ptr<SecretStore> secrets,
                                   QStringList secretKeys)
    : m_plain(std::move(plain)), m_secrets(std::move(secrets)),
      m_secretKeys(QSet<QString>(secretKeys.begin(), secretKeys.end())) {}

QCoro::Task<std::shared_ptr<PreferencesStore>> PreferencesStore::open(std::shared_ptr<KeyValueStore> plain,
                                                                      std::shared_ptr<SecretStore> secrets,
                                                                      QStringList secretKeys) {
    // Both stores are checked before anything is built, so a half-made store is never returned.
    if (!plain)
        throw CorvaneError(QStringLiteral("No persistent key-value store: the host registered none"));
    if (!secrets)
        throw CorvaneError(QStringLiteral("No secret store: the host registered none"));
    // The constructor is private, which std::make_shared cannot reach, hence the plain new.
    std::shared_ptr<PreferencesStore> store(new PreferencesStore(plain, secrets, secretKeys));
    store->m_values = plain->readAll();
    for (const QString &key : secretKeys) {
        // take removes the key from the map, so a copy left in the plain file is never served; an
        // absent key gives an invalid QVariant.
        const QVariant inPlainFile = store->m_values.take(key);
        std::optional<QString> secret;
        try {
            // Only std::exception is caught here: a failed read leaves secret empty.
            secret = co_await secrets->read(key);
        } catch (const std::exception &error) {
            // A secret that cannot be read is as good as none: the user signs in again and the next
            // write stores a good one. Failing here would keep them from ever reaching the sign-in.
            qCWarning(lcAuth, "A stored secret cannot be read and is taken as absent: %s", error.what());
        }
        if (inPlainFile.isValid()) {
            // A secret must never stay in the plain file: move it over (a stored secret wins) and drop it.
            if (!secret && inPlainFile.typeId() == QMetaType::QString) {
                // Written before the plain copy is removed: if this write throws, the value stays
                // in the plain file and the next open tries again.
                co_await secrets->write(key, inPlainFile.toString());
                secret = inPlainFile.toString();
            }
            co_await plain->remove(key);
            qCWarning(lcAuth, "Moved a secret value out of the plain preferences file");
        }
        // Secrets join the same map as plain values, so reads make no distinction between them.
        if (secret)
            store->m_values.insert(key, *secret);
    }
    co_return store;
}

std::optional<QString> PreferencesStore::getString(const QString &key) const {
    const auto it = m_values.constFind(key);
    if (it == m_values.constEnd())
        return std::nullopt;
    if (it->typeId() != QMetaType::QString)
        throw StoredValueError(QStringLiteral("The stored value of \"%1\" is not a text").arg(key));
    return it->toString();
}

std::optional<bool> PreferencesStore::getBool(const QString &key) const {
    const auto it = m_values.constFind(key);
    if (it == m_values.constEnd())
        return std::nullopt;
    if (it->typeId() == QMetaType::Bool)
        return it->toBool();
    // Text-only stores (INI files) give booleans back as their text.
    if (it->typeId() == QMetaType::QString) {
        // Only lower-case "true" or "false" are accepted; "True" or "1" raises.
        if (it->toString() == QLatin1String("true"))
            return true;
        if (it->toString() == QLatin1String("false"))
            return false;
    }
    throw StoredValueError(QStringLiteral("The stored value of \"%1\" is not a boolean").arg(key));
}

QCoro::Task<bool> PreferencesStore::setString(QString key, QString value) {
    // The map changes before the await, so reads see the new value even if persisting it then
    // fails.
    m_values.insert(key, value);
    if (isSecretKey(key))
        co_await m_secrets->write(key, value);
    else
        co_await m_plain->write(key, value);
    co_return true;
}

QCoro::Task<bool> PreferencesStore::setBool(QString key, bool value) {
    if (isSecretKey(key))
        throw StoredValueError(QStringLiteral("\"%1\" holds a secret text, not a boolean").arg(key));
    m_values.insert(key, value);
    co_await m_plain->write(key, value);
    co_return true;
}

QCoro::Task<bool> PreferencesStore::remove(QString key) {
    m_values.remove(key);
    if (isSecretKey(key))
        co_await m_secrets->remove(key);
    else
        co_await m_plain->remove(key);
    co_return true;
}

QCoro::Task<bool> PreferencesStore::clear() {
    m_values.clear();
    // Plain values go first, then each declared secret one by one. A failure partway leaves later
    // secrets stored while the map is already empty.
    co_await m_plain->clear();
    for (const QString &key : std::as_const(m_secretKeys))
        co_await m_secrets->remove(key);
    co_return true;
}

} // namespace corvane
