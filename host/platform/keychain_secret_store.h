#pragma once

#include "core/platform/key_value_store.h"

#include <memory>

namespace corvane::host {

// Secrets in the system keyring (macOS Keychain, Secret Service on Linux) through QtKeychain. Where
// no keyring answers, the first operation switches to the fallback store for the rest of the run.
class KeychainSecretStore final : public SecretStore {
public:
    KeychainSecretStore(QString service, std::shared_ptr<SecretStore> fallback);

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    bool usesFallback() const { return m_backend == Backend::Fallback; }

private:
    enum class Backend { Unknown, Keychain, Fallback };
    QCoro::Task<> probe();
    void useFallback(const QString &reason);

    QString m_service;
    std::shared_ptr<SecretStore> m_fallback;
    Backend m_backend = Backend::Unknown;
};

} // namespace corvane::host
