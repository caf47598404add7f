#include "file_secret_store.h"

#include "core/exceptions/corvane_error.h"
#include "core/logging/log_categories.h"
#include "host/platform/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

namespace corvane::host {

namespace {
constexpr auto kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
}

FileSecretStore::FileSecretStore(QString path) : m_path(std::move(path)) {}

QString FileSecretStore::defaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/secrets.json");
}

QString FileSecretStore::damagedPath() const {
    return m_path + QStringLiteral(".damaged");
}

QVariantMap FileSecretStore::load() const {
    QFile file(m_path);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly)) {
        setAside(QStringLiteral("cannot be read"));
        return {};
    }
    // Tighten a file that was created or changed by someone else before reading secrets from it.
    if (file.permissions() & ~(kOwnerOnly | QFileDevice::ReadUser | QFileDevice::WriteUser))
        file.setPermissions(kOwnerOnly);
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    file.close();
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        setAside(QStringLiteral("is damaged"));
        return {};
    }
    return document.object().toVariantMap();
}

void FileSecretStore::setAside(const QString &fault) const {
    // Taken as empty so that the user can sign in again; the old file stays for whoever looks into it.
    const QString aside = damagedPath();
    QFile::remove(aside);
    if (QFile::rename(m_path, aside)) {
        qCWarning(lcPlatform, "The secret store %s %s: it is kept as %s and taken as empty",
                  qUtf8Printable(m_path), qUtf8Printable(fault), qUtf8Printable(aside));
    } else {
        qCWarning(lcPlatform, "The secret store %s %s and is taken as empty", qUtf8Printable(m_path),
                  qUtf8Printable(fault));
    }
}

void FileSecretStore::save(const QVariantMap &values) const {
    QString reason;
    if (!makePrivateFolder(QFileInfo(m_path).absolutePath(), &reason))
        throw CorvaneError(QStringLiteral("The secret store %1 cannot be written: %2").arg(m_path, reason));
    QSaveFile file(m_path);
    bool opened = false;
    {
        // The temporary file is created private: a reader who opened it before a later chmod would
        // keep reading it.
        const OwnerOnlyUmask ownerOnly;
        opened = file.open(QIODevice::WriteOnly);
    }
    if (!opened)
        throw CorvaneError(QStringLiteral("The secret store %1 cannot be written").arg(m_path));
    // It replaces the file with the old file's mode, which may have been looser.
    file.setPermissions(kOwnerOnly);
    file.write(QJsonDocument(QJsonObject::fromVariantMap(values)).toJson(QJsonDocument::Compact));
    if (!file.commit())
        throw CorvaneError(QStringLiteral("The secret store %1 cannot be written").arg(m_path));
    QFile::setPermissions(m_path, kOwnerOnly);
}

QCoro::Task<std::optional<QString>> FileSecretStore::read(QString key) {
    const QVariantMap values = load();
    const auto it = values.constFind(key);
    if (it == values.constEnd() || it->typeId() != QMetaType::QString)
        co_return std::nullopt;
    co_return it->toString();
}

QCoro::Task<> FileSecretStore::write(QString key, QString value) {
    QVariantMap values = load();
    values.insert(key, value);
    save(values);
    co_return;
}

QCoro::Task<> FileSecretStore::remove(QString key) {
    QVariantMap values = load();
    if (values.remove(key) > 0)
        save(values);
    // The last secret gone (a logout): a damaged copy set aside earlier may still hold old tokens.
    if (values.isEmpty() && QFile::exists(damagedPath())) {
        if (QFile::remove(damagedPath()))
            qCInfo(lcPlatform, "Removed the damaged secret store %s", qUtf8Printable(damagedPath()));
        else
            qCWarning(lcPlatform, "The damaged secret store %s cannot be removed",
                      qUtf8Printable(damagedPath()));
    }
    co_return;
}

} // namespace corvane::host
