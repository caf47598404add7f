#include "single_instance.h"

#include "core/logging/log_categories.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QThread>

namespace corvane::host {

namespace {
const QByteArray kActivate = QByteArrayLiteral("activate\n");
constexpr int kReachMs = 2000;
} // namespace

SingleInstance::SingleInstance(const QString &dataDir, QObject *parent)
    : QObject(parent), m_dataDir(dataDir),
      // Named after the folder, so that stores of other users or other test homes do not meet; short,
      // because socket paths are.
      m_serverName(QStringLiteral("corvane-") +
                   QString::fromLatin1(QCryptographicHash::hash(QDir(dataDir).absolutePath().toUtf8(),
                                                                QCryptographicHash::Sha256)
                                           .toHex()
                                           .left(24))) {
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::onConnection);
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::claim() {
    QDir().mkpath(m_dataDir);
    m_lock = std::make_unique<QLockFile>(QDir(m_dataDir).filePath(QStringLiteral("instance.lock")));
    // A lock left by a process that died is recognised by its process id, never by its age.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0)) {
        // A socket left by a crash would keep the name taken; the lock says it is nobody's now.
        QLocalServer::removeServer(m_serverName);
        if (!m_server.listen(m_serverName))
            qCWarning(lcStartup, "Later starts cannot reach this one: %s",
                      qUtf8Printable(m_server.errorString()));
        return true;
    }
    if (m_lock->error() != QLockFile::LockFailedError) {
        // Nothing shows another instance runs (an unwritable folder, say): the store's own errors will
        // tell the user more than refusing to start would.
        qCWarning(lcStartup, "The instance lock in %s cannot be taken; starting all the same",
                  qUtf8Printable(m_dataDir));
        return true;
    }
    // The running instance may have taken the lock a moment ago and not be listening yet.
    QLocalSocket socket;
    QElapsedTimer waited;
    waited.start();
    do {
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
