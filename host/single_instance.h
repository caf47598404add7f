#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <memory>

namespace corvane::host {

// One client per user and store: two clients writing the same session and preferences would undo each
// other's sign-in and logout, and the backend keeps one session per computer anyway. The first start
// holds a lock in the data folder and listens on a local socket; a later start asks it to come to the
// front and leaves.
class SingleInstance final : public QObject {
    Q_OBJECT

public:
    // `dataDir` is the folder of the store the instance guards.
    explicit SingleInstance(const QString &dataDir, QObject *parent = nullptr);
    ~SingleInstance() override;

    // True when this process is now the one instance. Otherwise the running one has been asked to show
    // its window (when it could be reached) and this process should end.
    bool claim();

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
