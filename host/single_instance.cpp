#include "single_instance.h"

#include "core/logging/log_categories.h"
#include "host/platform/private_files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalSocket>
#include <QThread>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane::host {

namespace {
const QByteArray kActivate = QByteArrayLiteral("activate\n");
constexpr int kReachMs = 2000;

// What another user made is never taken for this user's own.
bool isForeign(const QString &path) {
    return QFileInfo(path).exists() && !isOwnedByThisUser(path);
}
} // namespace

SingleInstance::SingleInstance(const QString &dataDir, QObject *parent)
    : QObject(parent), m_dataDir(dataDir) {
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::onConnection);
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::runtimeFolder(const QString &dataDir, QString *reason) {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) {
        struct stat info {};
        if (::lstat(QFile::encodeName(runtime).constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
            info.st_uid == ::geteuid() && (info.st_mode & 077) == 0)
            return QDir(runtime).absolutePath();
        qCWarning(lcStartup,
                  "XDG_RUNTIME_DIR %s is not a private folder of this user; the data folder is used",
                  qUtf8Printable(runtime));
    }
    const QString folder = QDir(dataDir).filePath(QStringLiteral("run"));
    return makePrivateFolder(folder, reason) ? QDir(folder).absolutePath() : QString();
}

bool SingleInstance::claim(std::chrono::milliseconds waitForLock) {
    QString reason;
    if (!makePrivateFolder(m_dataDir, &reason)) {
        // The store's own errors will tell the user more than refusing to start would.
        qCWarning(lcStartup, "The data folder cannot be made private (%s); starting without single instance",
                  qUtf8Printable(reason));
        return true;
    }
    const QString lockPath = QDir(m_dataDir).filePath(QStringLiteral("instance.lock"));
    if (isForeign(lockPath)) {
        qCWarning(lcStartup,
                  "The instance lock %s belongs to another user and is not trusted; starting "
                  "without single instance",
                  qUtf8Printable(lockPath));
        return true;
    }
    const QString folder = runtimeFolder(m_dataDir, &reason);
    if (folder.isEmpty()) {
        qCWarning(lcStartup,
                  "No private folder for the instance socket (%s); starting without single instance",
                  qUtf8Printable(reason));
        return true;
    }
    // Named after the data folder, so that the stores of other test homes do not meet; short, because
    // socket paths are.
    m_serverName = QDir(folder).filePath(
        QStringLiteral("corvane-") +
        QString::fromLatin1(
            QCryptographicHash::hash(QDir(m_dataDir).absolutePath().toUtf8(), QCryptographicHash::Sha256)
                .toHex()
                .left(24)));

    m_lock = std::make_unique<QLockFile>(lockPath);
    // A lock left by a process that died is recognised by its process id, never by its age.
    m_lock->setStaleLockTime(0);
    bool locked = m_lock->tryLock(0);
    if (!locked && m_lock->error() == QLockFile::LockFailedError &&
        waitForLock > std::chrono::milliseconds::zero()) {
        qCInfo(lcStartup, "Waiting up to %lld s for the running Corvane to end and hand over",
               static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(waitForLock).count()));
        // Blocking is fine: nothing else runs before the one instance is settled.
        locked = m_lock->tryLock(int(waitForLock.count()));
    }
    if (locked) {
        // A socket left by a crash would keep the name taken; the lock says it is nobody's now.
        QLocalServer::removeServer(m_serverName);
        if (!m_server.listen(m_serverName))
            qCWarning(lcStartup, "Later starts cannot reach this one: %s",
                      qUtf8Printable(m_server.errorString()));
        return true;
    }
    if (m_lock->error() != QLockFile::LockFailedError) {
        qCWarning(lcStartup, "The instance lock in %s cannot be taken; starting all the same",
                  qUtf8Printable(m_dataDir));
        return true;
    }
    // The running instance may have taken the lock a moment ago and not be listening yet.
    QLocalSocket socket;
    QElapsedTimer waited;
    waited.start();
    do {
        if (isForeign(m_serverName)) {
            qCWarning(lcStartup,
                      "The instance socket %s belongs to another user and is not used; starting "
                      "without single instance",
                      qUtf8Printable(m_serverName));
            return true;
        }
        socket.connectToServer(m_serverName);
        if (socket.waitForConnected(kReachMs))
            break;
        QThread::msleep(100);
    } while (waited.elapsed() < kReachMs);
    const bool told = socket.state() == QLocalSocket::ConnectedState &&
                      socket.write(kActivate) == kActivate.size() && socket.waitForBytesWritten(kReachMs);
    if (told) {
        qCInfo(lcStartup, "Corvane is already running: its window is brought to the front");
        socket.disconnectFromServer();
    } else {
        qCInfo(lcStartup, "Corvane is already running and cannot be reached: %s",
               qUtf8Printable(socket.errorString()));
    }
    return false;
}

void SingleInstance::onConnection() {
    while (QLocalSocket *socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // Only the one request there is; anything else is dropped with the connection.
            if (!socket->canReadLine() && socket->bytesAvailable() < kActivate.size())
                return;
            const QByteArray line = socket->read(kActivate.size());
            if (line == kActivate) {
                qCInfo(lcStartup, "Another start of Corvane: this window is brought to the front");
                Q_EMIT activationRequested();
            }
            socket->disconnectFromServer();
        });
    }
}

} // namespace corvane::host
