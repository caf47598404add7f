#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <optional>

namespace corvane {

// What an update file says of itself: the package's name and its version, split as the feed splits it
// ("1.0.0" and build "7" for the Debian version "1.0.0-7"; CFBundleShortVersionString and
// CFBundleVersion in a bundle).
struct PackageIdentity {
    QString name{};
    QString version{};
    QString buildNumber{};
    bool operator==(const PackageIdentity &) const = default;
};

// The last step of an update, the only one that differs between platforms: everything before it (feed,
// download, size and signature checks) is shared code. Given only files that passed every check.
class UpdateInstaller : public QObject {
    Q_OBJECT

public:
    enum class Result {
        installed,       // the program on disk is the new one; a restart finishes the update
        openedInDesktop, // no installer service answered: the desktop's handler for packages has the file
        failed,
    };
    struct Outcome {
        Result result = Result::failed;
        QString detail; // why it failed, for the log; never shown as markup
    };

    using QObject::QObject;

    // Whether this program may replace itself: an installed client may, a build tree's program may not
    // (it offers the download link instead).
    virtual bool installsUpdates() const = 0;
    // The identity the file states about itself, or nothing when it cannot be read as a package of this
    // platform (the reason goes to the log).
    virtual QCoro::Task<std::optional<PackageIdentity>> identify(QString file) = 0;
    virtual QCoro::Task<Outcome> install(QString file) = 0;
    // Starts the installed program in this one's place, keeping the signed-in session, and ends this
    // one. False, with the reason logged, when the new program could not be started; this one then runs on.
    virtual bool restart() = 0;
};

} // namespace corvane
