#pragma once

#include "core/platform/start_at_login_service.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace corvane::host {

// Start at login on Linux desktops: an entry `<id>.desktop` in the user's XDG autostart folder, there
// while enabled and removed when disabled. Its command starts `program` with `arguments`.
class XdgAutostartEntry final : public StartAtLoginService {
public:
    // `folder` defaults to `autostart` in the user's configuration folder ($XDG_CONFIG_HOME);
    // `program` to the running program.
    XdgAutostartEntry(QString id, QStringList arguments, QString program = {}, QString folder = {});

    QString filePath() const;
    QString program() const { return m_program; }

    bool isEnabled() const override;
    void setEnabled(bool enabled) override;

    // The entry's text for this program.
    QString contents() const;

    // The Exec value for a command line: each argument quoted where it must be, then escaped as a
    // desktop-entry string. Throws CorvaneError for a character no entry can carry.
    static QString execLineOf(const QStringList &command);
    // The command line an Exec value stands for; nothing when it is malformed.
    static std::optional<QStringList> commandOf(const QString &execValue);

private:
    void write() const;
    void remove() const;

    QString m_id;
    QStringList m_arguments;
    QString m_program;
    QString m_folder;
};

} // namespace corvane::host
