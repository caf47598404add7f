#pragma once

#include "core/platform/key_value_store.h"

namespace corvane::host {

// Secrets in a JSON file that only the user may read or write (mode 0600), for hosts where no
// keyring answers.
class FileSecretStore final : public SecretStore {
public:
    explicit FileSecretStore(QString path);
    // secrets.json in the per-user application data folder.
    static QString defaultPath();

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    const QString &path() const { return m_path; }

private:
    QVariantMap load() const;
    void save(const QVariantMap &values) const;
    QString m_path;
};

} // namespace corvane::host
