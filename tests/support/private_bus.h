#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <csignal>
#include <sys/prctl.h>

namespace corvane::testing {

// dbus-daemon on a socket of its own, so nothing of the desktop's bus (if any) is seen or disturbed. It
// starts no services on demand: a keyring or the desktop's accessibility bus installed on this machine
// stays off it.
class PrivateBus {
public:
    ~PrivateBus() {
        if (m_daemon.state() == QProcess::NotRunning)
            return;
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(5000)) {
            m_daemon.kill();
            m_daemon.waitForFinished(5000);
        }
    }

    // False, with the reason in `error`, when the daemon does not come up.
    bool start(QString *error) {
        QFile config(m_dir.filePath(QStringLiteral("bus.conf")));
        if (!m_dir.isValid() || !config.open(QIODevice::WriteOnly)) {
            *error = QStringLiteral("no folder for the bus");
            return false;
        }
        config.write("<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen><auth>EXTERNAL</auth>"
                     "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                     "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
        config.close();
        // A test that crashes runs no destructor: the bus goes with it all the same, instead of living on
        // with whatever the test inherited (a build lock's descriptor, for one).
        m_daemon.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--config-file=") + config.fileName(),
                        QStringLiteral("--print-address"), QStringLiteral("--nofork")});
        QByteArray output;
        QElapsedTimer waited;
        waited.start();
        if (m_daemon.waitForStarted(10000)) {
            while (!output.contains('\n') && waited.elapsed() < 10000 &&
                   m_daemon.state() != QProcess::NotRunning) {
                m_daemon.waitForReadyRead(200);
                output += m_daemon.readAllStandardOutput();
            }
        }
        if (!output.contains('\n')) {
            *error = QStringLiteral("dbus-daemon did not start: ") + QString::fromUtf8(output) +
                     QString::fromUtf8(m_daemon.readAllStandardError());
            return false;
        }
        m_address = QString::fromUtf8(output.left(output.indexOf('\n')).trimmed());
        return true;
    }
    QString address() const { return m_address; }

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
};

} // namespace corvane::testing
