#pragma once

#include "core/platform/update_installer.h"

#include <QStringList>
#include <chrono>
#include <optional>

namespace corvane::host {

// The Linux installer: the downloaded Debian package goes to the system's package service over the
// system bus, where the administrator's password is asked for by the desktop's polkit agent. Without
// that service the desktop's own handler for packages gets the file.
class PackageKitUpdateInstaller final : public UpdateInstaller {
    Q_OBJECT

public:
    struct Settings {
        // Where the package puts the program (/usr/bin/corvane); the update replaces this file.
        QString installedProgram{};
        // The program this process runs; only the installed one replaces itself.
        QString runningProgram{};
        // Given again to the program restart() starts.
        QStringList arguments{};
        // A user typing a password takes minutes; a package service that has not finished after this
        // never will.
        std::chrono::milliseconds transactionLimit = std::chrono::minutes(15);
        std::chrono::milliseconds identifyLimit = std::chrono::seconds(20);
    };

    // Notes what the installed program on disk is now, to tell afterwards whether an install replaced it.
    explicit PackageKitUpdateInstaller(Settings settings, QObject *parent = nullptr);

    bool installsUpdates() const override;
    QCoro::Task<std::optional<PackageIdentity>> identify(QString file) override;
    QCoro::Task<Outcome> install(QString file) override;
    bool restart() override;

    // "1.0.0-7" is version "1.0.0" and build "7"; nothing for a version without a build part or with an
    // epoch (our packages have neither), with the reason.
    static std::optional<PackageIdentity> identityFrom(const QString &name, const QString &debianVersion,
                                                       QString *reason = nullptr);

    // Which program file is on disk at a path: a new one after a package replaced it.
    struct FileStamp {
        bool exists = false;
        quint64 device = 0;
        quint64 inode = 0;
        qint64 modifiedNs = 0;
        bool operator==(const FileStamp &) const = default;
    };
    static FileStamp stampOf(const QString &path);

private:
    Outcome openInDesktop(const QString &file, const QString &why);

    Settings m_settings;
    FileStamp m_startStamp;
};

} // namespace corvane::host
