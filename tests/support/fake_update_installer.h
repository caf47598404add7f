#pragma once

#include "core/platform/update_installer.h"

#include <QFile>
#include <QStringList>

namespace corvane::testing {

// Stands in for the platform's installer: says what the test wants of a file and records the rest.
class FakeUpdateInstaller final : public UpdateInstaller {
public:
    bool installs = true;
    std::optional<PackageIdentity> identity;
    Result result = Result::installed;
    QStringList identified;
    QStringList installed;
    bool installedFileExisted = false;
    int restarts = 0;

    bool installsUpdates() const override { return installs; }
    QCoro::Task<std::optional<PackageIdentity>> identify(QString file) override {
        identified << file;
        co_return identity;
    }
    QCoro::Task<Outcome> install(QString file) override {
        installed << file;
        installedFileExisted = QFile::exists(file);
        co_return Outcome{result, QStringLiteral("refused by the test")};
    }
    bool restart() override {
        ++restarts;
        return true;
    }
};

} // namespace corvane::testing
