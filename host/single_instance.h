#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <memory>

namespace corvane::host {

// One client per user and store: two clients writing the same session and preferences would undo each
// other's sign-in and logout, and the backend keeps one session per computer anyway. The first start
// holds a lock in the data folder and listens on a local socket in the user's runtime folder; a later
// start asks it to come to the front and leaves.
//
// Another user of the computer must not be able to take the socket's name first or stand in for the
// running client: the socket lives in a folder only this user can write, and a lock or socket that
// belongs to someone else is never used. Then the client starts without single instance, rather than
// letting whoever placed it keep the user out.
//
// An update starts the new program while the old one still runs: given replaceArgument(), the new one
// waits for the old one to end and let go of the lock, instead of asking it to come to the front.
class SingleInstance final : public QObject {
    Q_OBJECT

public:
    // `dataDir` is the folder of the store the instance guards.
    explicit SingleInstance(const QString &dataDir, QObject *parent = nullptr);
    ~SingleInstance() override;

    // True when this process is now the one instance, or runs without one. Otherwise the running one has
    // been asked to show its window (when it could be reached) and this process should end.
    // `waitForLock` is how long a start in the running one's place waits for it to end first; one that
    // does not end in time is asked to show itself as above.
    bool claim(std::chrono::milliseconds waitForLock = std::chrono::milliseconds::zero());

    // Given to a program started in this one's place, which then waits replaceWait() for it to end.
    static QString replaceArgument() { return QStringLiteral("--replace"); }
    static constexpr std::chrono::milliseconds replaceWait() { return std::chrono::seconds(15); }
    // How long claim() should wait, for a start with these arguments.
    static std::chrono::milliseconds lockWaitFor(const QStringList &arguments) {
        return arguments.contains(replaceArgument()) ? replaceWait() : std::chrono::milliseconds::zero();
    }

    // The socket's full path; empty until claim() found a private folder for it.
    QString serverName() const { return m_serverName; }

    // $XDG_RUNTIME_DIR when it is a folder of this user that nobody else may enter; otherwise "run" in
    // the data folder, made private. Empty, with the reason, when neither can be had.
    static QString runtimeFolder(const QString &dataDir, QString *reason = nullptr);

Q_SIGNALS:
    // Another start asked this instance to show itself.
    void activationRequested();

private:
    void onConnection();

    QString m_dataDir;
    QString m_serverName;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer m_server;
};

} // namespace corvane::host
