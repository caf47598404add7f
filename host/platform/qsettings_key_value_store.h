#pragma once

#include "core/platform/key_value_store.h"

#include <QSettings>
#include <memory>

namespace corvane::host {

// The per-user preferences file (a property list on macOS, an INI file on Linux). Writes reach the
// settings object at once and the disk on a later turn of the event loop. The file and its folder are
// readable by the user alone.
class QSettingsKeyValueStore final : public KeyValueStore {
public:
    explicit QSettingsKeyValueStore(std::unique_ptr<QSettings> settings);
    // The platform's native per-user store of this application.
    static std::shared_ptr<QSettingsKeyValueStore> openDefault();

    QVariantMap readAll() override;
    QCoro::Task<> write(QString key, QVariant value) override;
    QCoro::Task<> remove(QString key) override;
    QCoro::Task<> clear() override;

private:
    QCoro::Task<> persist();
    void keepPrivate() const;
    std::unique_ptr<QSettings> m_settings;
};

} // namespace corvane::host
