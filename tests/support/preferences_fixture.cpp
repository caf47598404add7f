#include "preferences_fixture.h"

#include "await.h"
#include "in_memory_stores.h"

namespace corvane::testing {

namespace {

class FailingKeyValueStore final : public KeyValueStore {
public:
    FailingKeyValueStore(std::shared_ptr<KeyValueStore> inner, std::shared_ptr<const QStringList> failing)
        : m_inner(std::move(inner)), m_failing(std::move(failing)) {}

    QVariantMap readAll() override { return m_inner->readAll(); }
    QCoro::Task<> write(QString key, QVariant value) override {
        if (m_failing->contains(key))
            throw CorvaneError(QStringLiteral("Writing \"%1\" failed").arg(key));
        co_await m_inner->write(key, value);
    }
    QCoro::Task<> remove(QString key) override { return m_inner->remove(key); }
    QCoro::Task<> clear() override { return m_inner->clear(); }

private:
    std::shared_ptr<KeyValueStore> m_inner;
    std::shared_ptr<const QStringList> m_failing;
};

class FailingSecretStore final : public SecretStore {
public:
    FailingSecretStore(std::shared_ptr<SecretStore> inner, std::shared_ptr<const QStringList> failing)
        : m_inner(std::move(inner)), m_failing(std::move(failing)) {}

    QCoro::Task<std::optional<QString>> read(QString key) override { return m_inner->read(key); }
    QCoro::Task<> write(QString key, QString value) override {
        if (m_failing->contains(key))
            throw CorvaneError(QStringLiteral("Writing \"%1\" failed").arg(key));
        co_await m_inner->write(key, value);
    }
    QCoro::Task<> remove(QString key) override { return m_inner->remove(key); }

private:
    std::shared_ptr<SecretStore> m_inner;
    std::shared_ptr<const QStringList> m_failing;
};

} // namespace

PreferencesFixture::PreferencesFixture()
    : m_plain(std::make_shared<InMemoryKeyValueStore>()), m_secrets(std::make_shared<InMemorySecretStore>()) {
    preferences = std::make_shared<SharedPreferencesProvider>(
        std::make_shared<FailingKeyValueStore>(m_plain, m_failing),
        std::make_shared<FailingSecretStore>(m_secrets, m_failing));
    await(preferences->initialize());
}

PreferencesFixture::~PreferencesFixture() = default;

QStringList PreferencesFixture::persistedKeys() const {
    QStringList keys = m_plain->values.keys() + m_secrets->values.keys();
    keys.sort();
    return keys;
}

} // namespace corvane::testing
