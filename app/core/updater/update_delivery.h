#pragma once

#include "core/platform/update_installer.h"
#include "core/platform/updater.h"

#include <QFile>
#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

namespace corvane {

class UpdateSignatureVerifier;

// Takes an offered release from its download address to the installed program: downloads it in the
// background into a private folder, and hands it to the platform's installer only after every check
// passed, in this order: https (or loopback in development), the size cap, the announced length, the
// Ed25519 signature against the built-in keys, and what the package says of itself (this client's
// name, the feed item's version, newer than what runs: a signed old release relabelled as new is
// refused). A file that fails a check is deleted.
class UpdateDelivery : public QObject {
    Q_OBJECT

public:
    struct Settings {
        QString folder;         // made private (0700) when missing
        QString fileSuffix;     // ".deb", ".zip": installers tell packages by their name
        QString packageName;    // the name the package must give itself
        QString runningVersion; // the running build, which the package must be newer than
        qint64 maxBytes = 512LL * 1024 * 1024;
        // A download that receives nothing for this long has failed.
        std::chrono::milliseconds stallTimeout{std::chrono::seconds(60)};
    };

    enum class Stage { idle, downloading, checking, installing };
    Q_ENUM(Stage)

    enum class Outcome {
        installed,       // a restart finishes the update
        openedInDesktop, // the desktop's installer has the checked file
        downloadFailed,  // nothing checked yet; the next hourly check offers it again
        unverified,      // a check failed: the file is gone, nothing was installed
        installFailed,
        cancelled,
    };
    Q_ENUM(Outcome)

    UpdateDelivery(QNetworkAccessManager &network, std::shared_ptr<const UpdateSignatureVerifier> verifier,
                   std::shared_ptr<UpdateInstaller> installer, Settings settings, QObject *parent = nullptr);
    ~UpdateDelivery() override;

    // Whether this program may install an update itself; otherwise the download link is what it offers.
    bool installsUpdates() const;
    Stage stage() const { return m_stage; }

    // One delivery at a time: while one runs, another ends at once as cancelled.
    QCoro::Task<Outcome> deliver(UpdateRelease release);
    // Stops a download; checking and installing are not interrupted halfway.
    void cancel();
    bool restart();

    // Folder and file are private to this user; false, with the reason, when the folder is not.
    static bool preparePrivateFolder(const QString &folder, QString *reason);

Q_SIGNALS:
    void progress(qint64 received, qint64 total);
    void stageChanged(corvane::UpdateDelivery::Stage stage);

private:
    static QCoro::Task<Outcome> run(QPointer<UpdateDelivery> self, UpdateRelease release);
    void setStage(Stage stage);
    // Why the release cannot be taken before a byte is downloaded, or empty.
    QString refusalBeforeDownload(const UpdateRelease &release) const;
    QString refusalOfIdentity(const UpdateRelease &release,
                              const std::optional<PackageIdentity> &identity) const;
    void discard();

    QNetworkAccessManager &m_network;
    std::shared_ptr<const UpdateSignatureVerifier> m_verifier;
    std::shared_ptr<UpdateInstaller> m_installer;
    Settings m_settings;
    Stage m_stage = Stage::idle;
    QPointer<QNetworkReply> m_reply;
    QFile m_file;
    bool m_cancelled = false;
    bool m_overflow = false;
    qint64 m_reported = 0;
};

} // namespace corvane
