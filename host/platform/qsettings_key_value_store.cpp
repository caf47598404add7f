#include "qsettings_key_value_store.h"

#include "core/exceptions/corvane_error.h"
#include "core/logging/log_categories.h"
#include "host/platform/private_files.h"

#include <QCoroTimer>
#include <QFileInfo>
#include <QTimer>

namespace corvane::host {

QSettingsKeyValueStore::QSettingsKeyValueStore(std::unique_ptr<QSettings> settings)
    : m_settings(std::move(settings)) {
    keepPrivate();
}

void QSettingsKeyValueStore::keepPrivate() const {
#ifndef Q_OS_MACOS
    // The file holds the employee's name, e-mail and office. QSettings keeps the mode of the file it
    // replaces, so a private empty file made first stays private through every write.
    const QString path = m_settings->fileName();
    QString reason;
    if (!makePrivateFolder(QFileInfo(path).absolutePath(), &reason) || !makePrivateFile(path, &reason))
        qCWarning(lcPlatform, "The preferences file cannot be kept private: %s", qUtf8Printable(reason));
#endif
}

std::shared_ptr<QSettingsKeyValueStore> QSettingsKeyValueStore::openDefault() {
    return std::make_shared<QSettingsKeyValueStore>(std::make_unique<QSettings>());
}

QVariantMap QSettingsKeyValueStore::readAll() {
    m_settings->sync();
    // What could be parsed is kept; the next write replaces the file with a sound one.
    if (m_settings->status() == QSettings::FormatError)
        qCWarning(lcPlatform, "The preferences file %s is damaged: only what could be read is kept",
                  qUtf8Printable(m_settings->fileName()));
    else if (m_settings->status() != QSettings::NoError)
        throw CorvaneError(
            QStringLiteral("The preferences file %1 cannot be read").arg(m_settings->fileName()));
    QVariantMap out;
    const QStringList keys = m_settings->allKeys();
    for (const QString &key : keys)
        out.insert(key, m_settings->value(key));
    return out;
}

QCoro::Task<> QSettingsKeyValueStore::persist() {
    // Written on a later turn of the event loop, so a burst of writes reaches the disk once.
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(0);
    co_await timer;
    {
        // Its temporary file, too, is created readable by the user alone.
        const OwnerOnlyUmask ownerOnly;
        m_settings->sync();
    }
    // A file QSettings could not parse is still written anew with the values held, but the error stays
    // on the object for good and would fail every later write: a fresh object reads the new file.
    if (m_settings->status() == QSettings::FormatError) {
        qCWarning(lcPlatform, "The preferences file %s was damaged and has been written anew",
                  qUtf8Printable(m_settings->fileName()));
        m_settings = std::make_unique<QSettings>(m_settings->fileName(), m_settings->format());
        const OwnerOnlyUmask ownerOnly;
        m_settings->sync();
    }
    if (m_settings->status() != QSettings::NoError)
        throw CorvaneError(
            QStringLiteral("The preferences file %1 cannot be written").arg(m_settings->fileName()));
}

QCoro::Task<> QSettingsKeyValueStore::write(QString key, QVariant value) {
    m_settings->setValue(key, value);
    co_await persist();
}

QCoro::Task<> QSettingsKeyValueStore::remove(QString key) {
    m_settings->remove(key);
    co_await persist();
}

QCoro::Task<> QSettingsKeyValueStore::clear() {
    m_settings->clear();
    co_await persist();
}

} // namespace corvane::host
