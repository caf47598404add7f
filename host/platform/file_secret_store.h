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
    // Where a file that cannot be read or parsed is moved, so that a fresh one can take its place.
    QString damagedPath() const;

private:
    // An unreadable or damaged file is set aside and read as empty.
    QVariantMap load() const;
    void setAside(const QString &fault) const;
    void save(const QVariantMap &values) const;
    QString m_path;
};

} // namespace corvane::host
