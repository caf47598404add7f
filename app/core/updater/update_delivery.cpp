/*
 * Downloads an offered release into a private folder, checks it and hands it to the platform
 * installer. deliver starts only from the idle stage; the static coroutine run then moves through
 * downloading, checking and installing and back to idle, and each path ends with an Outcome.
 * m_file, m_reply, m_cancelled, m_overflow and m_reported are shared by run, its readyRead
 * handler, cancel and the destructor, and the flags are reset before each download. run reaches
 * the object through a QPointer, so a delivery destroyed during a wait ends as cancelled; a
 * refusal or failure deletes the file through discard.
 */
#include "update_delivery.h"

#include "core/config/url_policy.h"
#include "core/logging/log_categories.h"
#include "core/updater/appcast.h"
#include "core/updater/update_signature.h"

#include <QCoroNetworkReply>
#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryFile>
#include <algorithm>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace corvane {

namespace {

// Owner-only read, write and search (0700); on a folder the execute bit is what lets the owner
// enter it.
constexpr auto kPrivateFolder = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

QString shortText(const QString &text) {
    // Text from the feed or the package is cut to 40 characters before it goes into a log line or
    // a refusal.
    return text.left(40);
}

} // namespace

UpdateDelivery::UpdateDelivery(QNetworkAccessManager &network,
                               std::shared_ptr<const UpdateSignatureVerifier> verifier,
                               std::shared_ptr<UpdateInstaller> installer, Settings settings, QObject *parent)
    : QObject(parent), m_network(network), m_verifier(std::move(verifier)), m_installer(std::move(installer)),
      m_settings(std::move(settings)) {}

UpdateDelivery::~UpdateDelivery() {
    // An unfinished download is aborted before the partial file is removed.
    if (m_reply)
        m_reply->abort();
    discard();
}

bool UpdateDelivery::installsUpdates() const {
    // A verifier and an installer are both needed, and the installer must say it installs;
    // otherwise run ends as installFailed before any download.
    return m_installer && m_verifier && m_installer->installsUpdates();
}

bool UpdateDelivery::preparePrivateFolder(const QString &folder, QString *reason) {
    const auto fail = [reason](const QString &why) {
        if (reason)
            *reason = why;
        return false;
    };
    if (folder.isEmpty())
        return fail(QStringLiteral("no folder for downloads is set"));
    // mkpath also succeeds for a folder that already exists, so the checks below run on every
    // delivery.
    if (!QDir().mkpath(folder))
        return fail(QStringLiteral("the folder %1 cannot be made").arg(folder));
    const QFileInfo info(folder);
    // Someone who could put a link or their own folder here could swap the file between check and install.
    if (info.isSymLink() || !info.isDir())
        return fail(QStringLiteral("%1 is not a folder of its own").arg(folder));
#ifdef Q_OS_UNIX
    // Compared with the effective user id, so a folder made by another account is refused even
    // when this process can write to it.
    if (info.ownerId() != ::geteuid())
        return fail(QStringLiteral("%1 belongs to another user").arg(folder));
#endif
    // Permissions are tightened on an existing folder too, not only on one just made.
    if (!QFile::setPermissions(folder, kPrivateFolder))
        return fail(QStringLiteral("%1 cannot be made private").arg(folder));
    return true;
}

void UpdateDelivery::setStage(Stage stage) {
    // Setting the stage it already has emits nothing.
    if (m_stage == stage)
        return;
    m_stage = stage;
    Q_EMIT stageChanged(stage);
}

void UpdateDelivery::cancel() {
    if (m_stage != Stage::downloading)
        return;
    // This flag tells run that the abort came from here and not from the network, so it reports
    // cancelled instead of downloadFailed.
    m_cancelled = true;
    if (m_reply)
        m_reply->abort();
}

bool UpdateDelivery::restart() {
    if (!m_installer)
        return false;
    return m_installer->restart();
}

void UpdateDelivery::discard() {
    if (m_file.isOpen())
        m_file.close();
    // The name is cleared afterwards, so a second discard, or the destructor after a finished run,
    // does nothing.
    if (!m_file.fileName().isEmpty() && QFile::exists(m_file.fileName()) && !m_file.remove())
        qCWarning(lcUpdater, "The refused update file could not be deleted: %s",
                  qUtf8Printable(m_file.errorString()));
    m_file.setFileName(QString());
}

QString UpdateDelivery::refusalBeforeDownload(const UpdateRelease &release) const {
    // The address is tested first, so a plain-http item is refused whatever its other fields hold.
    if (!isSecureOrLoopback(release.downloadUrl))
        return QStringLiteral("its download address is not https");
    // Zero or less is refused because the download must later match this length exactly.
    if (release.length <= 0)
        return QStringLiteral("the feed gives no length for it");
    if (release.length > m_settings.maxBytes)
        return QStringLiteral("it is larger than an update may be (%1 bytes)").arg(m_settings.maxBytes);
    if (release.edSignature.isEmpty())
        return QStringLiteral("the feed gives no signature for it");
    return {};
}

QString UpdateDelivery::refusalOfIdentity(const UpdateRelease &release,
                                          const std::optional<PackageIdentity> &identity) const {
    if (!identity)
        return QStringLiteral("it is not a package this client can read");
    if (identity->name != m_settings.packageName)
        return QStringLiteral("it is the package \"%1\", not this client's").arg(shortText(identity->name));
    // Both must match the feed as text: "1.2" and "1.2.0" differ here although compareVersions
    // finds them equal.
    if (identity->version != release.shortVersionString || identity->buildNumber != release.version) {
        return QStringLiteral("it says it is %1 build %2, the feed says %3 build %4")
            .arg(shortText(identity->version), shortText(identity->buildNumber),
                 shortText(release.shortVersionString), shortText(release.version));
    }
    // An equal build is refused as well as an older one, since only a result above zero passes.
    if (compareVersions(identity->buildNumber, m_settings.runningVersion) <= 0)
        return QStringLiteral("it is not newer than the running build %1").arg(m_settings.runningVersion);
    return {};
}

QCoro::Task<UpdateDelivery::Outcome> UpdateDelivery::deliver(UpdateRelease release) {
    // While a delivery runs, the stage is not idle, so a new call ends as cancelled without
    // touching the running one's file.
    if (m_stage != Stage::idle) {
        qCWarning(lcUpdater, "An update is already being delivered");
        co_return Outcome::cancelled;
    }
    co_return co_await run(QPointer<UpdateDelivery>(this), std::move(release));
}

QCoro::Task<UpdateDelivery::Outcome> UpdateDelivery::run(QPointer<UpdateDelivery> self,
                                                         UpdateRelease release) {
    const QByteArray name = shortText(release.shortVersionString).toUtf8();
    // refuse is used for every check that judges the release itself: it deletes the file, returns
    // to idle and reports unverified, while I/O and network failures report downloadFailed.
    const auto refuse = [&](const QString &why) {
        qCWarning(lcUpdater, "The update to %s is refused: %s", name.constData(), qUtf8Printable(why));
        self->discard();
        self->setStage(Stage::idle);
        return Outcome::unverified;
    };
    if (!self->installsUpdates()) {
        qCWarning(lcUpdater, "This program does not install updates itself");
        co_return Outcome::installFailed;
    }
    if (const QString why = self->refusalBeforeDownload(release); !why.isEmpty())
        co_return refuse(why);

    QString reason;
    // A folder that cannot be made private ends as downloadFailed, not unverified, since nothing
    // of the release has been judged yet.
    if (!preparePrivateFolder(self->m_settings.folder, &reason)) {
        qCWarning(lcUpdater, "The update cannot be downloaded: %s", qUtf8Printable(reason));
        co_return Outcome::downloadFailed;
    }
    // Only this class writes there: whatever an earlier run left (a crash, a cut connection) goes.
    QDir folder(self->m_settings.folder);
    // QDir::Files leaves out folders, so only files go, hidden and system ones included.
    for (const QString &leftover : folder.entryList(QDir::Files | QDir::Hidden | QDir::System))
        folder.remove(leftover);
    {
        // QTemporaryFile fills in XXXXXX with a unique part and creates the file; with autoRemove
        // off it outlives this block, and m_file reopens it by name. With suffix ".deb" the file
        // is update-<unique>.deb.
        QTemporaryFile file(folder.filePath(QStringLiteral("update-XXXXXX") + self->m_settings.fileSuffix));
        file.setAutoRemove(false);
        if (!file.open()) {
            qCWarning(lcUpdater, "The update cannot be downloaded: %s", qUtf8Printable(file.errorString()));
            co_return Outcome::downloadFailed;
        }
        self->m_file.setFileName(file.fileName());
    }
    if (!self->m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qCWarning(lcUpdater, "The update cannot be downloaded: %s",
                  qUtf8Printable(self->m_file.errorString()));
        self->discard();
        co_return Outcome::downloadFailed;
    }

    QNetworkRequest request(release.downloadUrl);
    // Qt's transfer timeout fires when no bytes arrive for that long, so a large slow download
    // goes on while data keeps coming.
    request.setTransferTimeout(int(self->m_settings.stallTimeout.count()));
    // Redirects are followed, but not from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    self->m_cancelled = false;
    self->m_overflow = false;
    QPointer<QNetworkReply> reply = self->m_network.get(request);
    self->m_reply = reply;
    const qint64 announced = release.length;
    // Written as it comes: an update may be hundreds of megabytes. A body longer than announced is cut
    // off at once instead of being read to the cap. Progress is told from what was written, in steps of
    // half a percent: the reply's own progress signal is held back for the first moments of a request.
    const auto drain = [raw = self.data(), reply, announced] {
        // After an overflow, later readyRead signals and the final drain write nothing.
        if (!reply || raw->m_overflow)
            return;
        const QByteArray chunk = reply->readAll();
        // Example: announced 1000, 900 already written, a chunk of 200 gives 1100 > 1000, so the
        // chunk is dropped and the reply aborted.
        if (raw->m_file.size() + chunk.size() > announced) {
            raw->m_overflow = true;
            reply->abort();
            return;
        }
        // A failed write aborts without setting a flag, so run ends as downloadFailed through the
        // reply's error.
        if (raw->m_file.write(chunk) != chunk.size()) {
            qCWarning(lcUpdater, "The update cannot be written: %s",
                      qUtf8Printable(raw->m_file.errorString()));
            reply->abort();
            return;
        }
        const qint64 written = raw->m_file.size();
        // Example: 10,000,000 announced bytes report every 50,000 bytes; below 200 bytes the step
        // is 1. Reaching the announced length always reports.
        if (written - raw->m_reported >= std::max<qint64>(announced / 200, 1) || written == announced) {
            raw->m_reported = written;
            Q_EMIT raw->progress(written, announced);
        }
    };
    // The delivery is the connection's context, so the handler is dropped if the delivery is
    // destroyed.
    connect(reply, &QNetworkReply::readyRead, self.data(), drain);
    self->m_reported = 0;
    self->setStage(Stage::downloading);
    // A first report of zero gives listeners the total before any data arrives.
    Q_EMIT self->progress(0, announced);
    co_await reply.data();
    if (!self)
        co_return Outcome::cancelled;
    // The reply can be gone with the network manager; that counts as a failed download.
    if (!reply) {
        self->discard();
        self->setStage(Stage::idle);
        co_return Outcome::downloadFailed;
    }
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Collects bytes still buffered after the last readyRead; skipped on an error, since such a
    // file is discarded below.
    if (reply->error() == QNetworkReply::NoError && status == 200)
        drain();
    // Closing flushes the file, so the size read from disk below counts every byte written.
    self->m_file.close();

    // Checked before the reply's error, which cancel's abort also sets.
    if (self->m_cancelled) {
        qCInfo(lcUpdater, "The download of the update to %s was cancelled", name.constData());
        self->discard();
        self->setStage(Stage::idle);
        co_return Outcome::cancelled;
    }
    // Checked before the reply's error for the same reason: the overflow's abort sets one too.
    if (self->m_overflow)
        co_return refuse(
            QStringLiteral("the download is longer than the %1 bytes the feed announced").arg(announced));
    if (reply->error() != QNetworkReply::NoError || status != 200) {
        // An answer's status says more than Qt's text, which also repeats the address.
        const QString why = status != 0 && status != 200
                                ? QStringLiteral("the server answered HTTP %1").arg(status)
                                : reply->errorString();
        qCWarning(lcUpdater, "The update to %s could not be downloaded: %s", name.constData(),
                  qUtf8Printable(why));
        self->discard();
        self->setStage(Stage::idle);
        co_return Outcome::downloadFailed;
    }
    const QString path = self->m_file.fileName();
    // Measured on disk; a body shorter than announced is refused here as unverified.
    if (const qint64 size = QFileInfo(path).size(); size != announced)
        co_return refuse(
            QStringLiteral("it is %1 bytes long, the feed announced %2").arg(size).arg(announced));

    self->setStage(Stage::checking);
    // The file is verified closed and whole, as it lies on disk.
    if (!self->m_verifier->verifyFile(path, release.edSignature))
        co_return refuse(QStringLiteral("its signature does not verify with a key built into this client"));
    const std::optional<PackageIdentity> identity = co_await self->m_installer->identify(path);
    if (!self)
        co_return Outcome::cancelled;
    if (const QString why = self->refusalOfIdentity(release, identity); !why.isEmpty())
        co_return refuse(why);

    qCInfo(lcUpdater, "The update to %s is verified; installing it", name.constData());
    self->setStage(Stage::installing);
    const UpdateInstaller::Outcome installed = co_await self->m_installer->install(path);
    if (!self)
        co_return Outcome::cancelled;
    // The stage returns to idle before the outcome is reported, so deliver can accept the next
    // delivery.
    self->setStage(Stage::idle);
    switch (installed.result) {
    case UpdateInstaller::Result::installed:
        qCInfo(lcUpdater, "The update to %s is installed; a restart finishes it", name.constData());
        self->discard();
        co_return Outcome::installed;
    case UpdateInstaller::Result::openedInDesktop:
        // The desktop's installer reads the file after this: it stays until the next delivery.
        self->m_file.setFileName(QString());
        qCInfo(lcUpdater, "The update to %s was handed to the desktop's installer", name.constData());
        co_return Outcome::openedInDesktop;
    // A failure falls through to the log line and discard below.
    case UpdateInstaller::Result::failed:
        break;
    }
    qCWarning(lcUpdater, "The update to %s could not be installed: %s", name.constData(),
              qUtf8Printable(installed.detail));
    self->discard();
    co_return Outcome::installFailed;
}

} // namespace corvane
