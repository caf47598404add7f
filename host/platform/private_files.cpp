/*
 * Creates folders and files that only the running user can read or write, and refuses ones that
 * belong to someone else or are the wrong kind. makePrivateFolder creates each missing folder with
 * mode 0700. It then checks what the path leads to. makePrivateFile runs the same checks on a
 * descriptor it opened without following a link. Both return false with a message in the optional
 * reason. OwnerOnlyUmask narrows the process umask for as long as it lives.
 */
#include "private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane::host {

namespace {

void say(QString *reason, const QString &text) {
    if (reason)
        *reason = text;
}

// Must run right after the failing system call, before any other call can overwrite errno.
QString systemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

bool isOwnedByThisUser(const QString &path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && info.st_uid == ::geteuid();
}

bool makePrivateFolder(const QString &path, QString *reason) {
    const QString absolute = QDir::cleanPath(QDir(path).absolutePath());
    // The missing folders, outermost first; those already there above `path` are not ours to change.
    QStringList missing;
    // Walks up one parent at a time until it reaches an existing folder or the root; e.g. /a/b/c
    // with only /a present collects [/a/b, /a/b/c].
    for (QString folder = absolute; !QFileInfo::exists(folder) && folder != QLatin1String("/");
         folder = QFileInfo(folder).absolutePath())
        missing.prepend(folder);
    for (const QString &folder : std::as_const(missing)) {
        // EEXIST is accepted because another process may create the folder between the exists
        // check and this mkdir.
        if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST) {
            say(reason, QStringLiteral("%1 cannot be created: %2").arg(folder, systemError()));
            return false;
        }
    }
    const QByteArray name = QFile::encodeName(absolute);
    struct stat info {};
    // A data folder moved elsewhere and linked back is still the user's folder: what counts is where it
    // leads, which must be theirs.
    if (::stat(name.constData(), &info) != 0) {
        say(reason, QStringLiteral("%1 cannot be read: %2").arg(absolute, systemError()));
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        say(reason, QStringLiteral("%1 is not a folder").arg(absolute));
        return false;
    }
    if (info.st_uid != ::geteuid()) {
        say(reason, QStringLiteral("%1 belongs to another user (uid %2)").arg(absolute).arg(info.st_uid));
        return false;
    }
    // Changes the mode only when group or other bits are set: 0755 & 077 = 055 leads to 0700,
    // while 0700 is left alone.
    if ((info.st_mode & 077) != 0 && ::chmod(name.constData(), 0700) != 0) {
        say(reason, QStringLiteral("%1 cannot be made private: %2").arg(absolute, systemError()));
        return false;
    }
    return true;
}

bool makePrivateFile(const QString &path, QString *reason) {
    const QByteArray name = QFile::encodeName(path);
    // Never through a link: whatever it points at is not the client's to create or change.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    // With O_NOFOLLOW, a link at the path makes the open fail here rather than reach its target.
    if (fd < 0) {
        say(reason, QStringLiteral("%1 cannot be opened: %2").arg(path, systemError()));
        return false;
    }
    bool ok = false;
    struct stat info {};
    // Checking the open descriptor judges the very file that was opened, not whatever the path may
    // name later.
    if (::fstat(fd, &info) != 0)
        say(reason, QStringLiteral("%1 cannot be read: %2").arg(path, systemError()));
    else if (!S_ISREG(info.st_mode))
        say(reason, QStringLiteral("%1 is not a file").arg(path));
    else if (info.st_uid != ::geteuid())
        say(reason, QStringLiteral("%1 belongs to another user (uid %2)").arg(path).arg(info.st_uid));
    else if ((info.st_mode & 077) != 0 && ::fchmod(fd, 0600) != 0)
        say(reason, QStringLiteral("%1 cannot be made private: %2").arg(path, systemError()));
    else
        ok = true;
    ::close(fd);
    return ok;
}

// umask returns the old mask, which the destructor restores; the mask is per process, so creations
// on other threads are narrowed too while this object lives.
OwnerOnlyUmask::OwnerOnlyUmask() : m_previous(::umask(077)) {}

OwnerOnlyUmask::~OwnerOnlyUmask() {
    ::umask(mode_t(m_previous));
}

} // namespace corvane::host
