#pragma once

#include "core/platform/key_value_store.h"

#include <QPointer>
#include <memory>

namespace QKeychain {
class Job;
}

namespace corvane::host {

// Secrets in the system keyring (macOS Keychain, Secret Service on Linux) through QtKeychain. Where
// no keyring answers, the first operation switches to the fallback store for the rest of the run.
class KeychainSecretStore final : public SecretStore {
public:
    KeychainSecretStore(QString service, std::shared_ptr<SecretStore> fallback);
    ~KeychainSecretStore() override;

    // Asks now whether a keyring answers, so that the answer is in when the first secret is needed: at
    // start-up the question would otherwise go out only then and its answer wait behind the window's
    // first frame. Every operation asks (once) anyway.
    void startProbe();

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    bool usesFallback() const { return m_backend == Backend::Fallback; }
    bool usesKeychain() const { return m_backend == Backend::Keychain; }

private:
    enum class Backend { Unknown, Keychain, Fallback };
    QCoro::Task<> probe();
    void useFallback(const QString &reason);

    QString m_service;
    std::shared_ptr<SecretStore> m_fallback;
    Backend m_backend = Backend::Unknown;
    // The question under way, which every operation until the answer waits for.
    QPointer<QKeychain::Job> m_probe;
};

} // namespace corvane::host
