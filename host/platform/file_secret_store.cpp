#include "file_secret_store.h"

#include "core/exceptions/corvane_error.h"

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

QVariantMap FileSecretStore::load() const {
    QFile file(m_path);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        throw CorvaneError(QStringLiteral("The secret store %1 cannot be read").arg(m_path));
    // Tighten a file that was created or changed by someone else before reading secrets from it.
    if (file.permissions() & ~(kOwnerOnly | QFileDevice::ReadUser | QFileDevice::WriteUser))
        file.setPermissions(kOwnerOnly);
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw CorvaneError(QStringLiteral("The secret store %1 is damaged").arg(m_path));
    return document.object().toVariantMap();
}

void FileSecretStore::save(const QVariantMap &values) const {
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        throw CorvaneError(QStringLiteral("The secret store %1 cannot be written").arg(m_path));
    // Restricted before any byte is written, so the secret is never readable by others.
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
    co_return;
}

} // namespace corvane::host
