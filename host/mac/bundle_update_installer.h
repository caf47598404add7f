#pragma once

#include "core/platform/update_installer.h"

#include <QStringList>

namespace corvane::host::mac {

// The macOS installer: the update is a zip of the application bundle. Unpacked next to the running
// bundle, it must carry a valid signature of the running bundle's Developer ID team; then the two
// bundles change places in one atomic rename and the old one is removed.
class BundleUpdateInstaller final : public UpdateInstaller {
    Q_OBJECT

public:
    // `arguments` are given again to the program restart() starts.
    explicit BundleUpdateInstaller(QStringList arguments, QObject *parent = nullptr);

    // Only a bundle signed by a team, in a folder this user may write: a build tree's bundle is neither.
    bool installsUpdates() const override;
    QCoro::Task<std::optional<PackageIdentity>> identify(QString file) override;
    QCoro::Task<Outcome> install(QString file) override;
    bool restart() override;

private:
    // A fresh folder on the running bundle's volume (for the atomic swap), with the zip's one bundle
    // unpacked in it. `bundle` is empty when there is none, and `reason` says why; the caller removes
    // `folder` in any case.
    struct Unpacked {
        QString folder;
        QString bundle;
        QString reason;
    };
    QCoro::Task<Unpacked> unpack(QString file);

    QString m_bundlePath;
    QString m_bundleIdentifier;
    QString m_teamIdentifier;
    QStringList m_arguments;
};

} // namespace corvane::host::mac
