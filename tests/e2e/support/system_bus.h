#pragma once

// A system bus of the test's own, with the real polkit and package service on it: what the client's
// update installer talks to, without the machine's own bus (if it has one) seeing any of it. The
// daemons run as root, as they do on a real system; each in a process group of its own, so that what
// one started (the package service runs dpkg) ends with it.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <memory>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace corvane::e2e {

class SystemBus {
public:
    static constexpr const char *polkitDaemon = "/usr/lib/polkit-1/polkitd";
    static constexpr const char *packageDaemon = "/usr/libexec/packagekitd";
    static constexpr const char *polkitName = "org.freedesktop.PolicyKit1";
    static constexpr const char *packageName = "org.freedesktop.PackageKit";

    SystemBus() {
        // The bus socket is reached by the test's other users too.
        ::chmod(QFile::encodeName(m_dir.path()).constData(), 0755);
    }
    ~SystemBus() { stop(); }
    SystemBus(const SystemBus &) = delete;
    SystemBus &operator=(const SystemBus &) = delete;

    // Empty when this machine can run the daemons; otherwise why not (the suite skips with it).
    static QString missing() {
        if (::geteuid() != 0)
            return QStringLiteral("the package service and polkit run as root, and so must this test");
        for (const char *program : {polkitDaemon, packageDaemon})
            if (!QFileInfo(QLatin1String(program)).isExecutable())
                return QStringLiteral("%1 is not installed (scripts/deps/e2e.apt)")
                    .arg(QLatin1String(program));
        return {};
    }

    // The bus, for the clients that set DBUS_SYSTEM_BUS_ADDRESS to address(). False with the reason.
    bool start(QString *error) {
        QFile config(path(QStringLiteral("bus.conf")));
        if (!m_dir.isValid() || !config.open(QIODevice::WriteOnly)) {
            *error = QStringLiteral("no folder for the bus");
            return false;
        }
        // A system bus that lets anyone own and call anything: the daemons' own policy files are the
        // machine's, not this bus's, and polkit is what decides here as on a real system.
        config.write(
            QStringLiteral(
                "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                "<busconfig><type>system</type><listen>unix:path=%1</listen><auth>EXTERNAL</auth>"
                "<policy context=\"default\"><allow user=\"*\"/><allow own=\"*\"/>"
                "<allow send_type=\"method_call\"/><allow send_type=\"signal\"/>"
                "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/></policy></busconfig>\n")
                .arg(path(QStringLiteral("system_bus_socket")))
                .toUtf8());
        config.close();
        QProcess *daemon = launch(QStringLiteral("dbus-daemon"),
                                  {QStringLiteral("--config-file=") + config.fileName(),
                                   QStringLiteral("--nofork"), QStringLiteral("--print-address")},
                                  QStringLiteral("dbus-daemon"), false);
        QByteArray output;
        QElapsedTimer waited;
        waited.start();
        while (!output.contains('\n') && waited.elapsed() < 10000 &&
               daemon->state() != QProcess::NotRunning) {
            daemon->waitForReadyRead(200);
            output += daemon->readAllStandardOutput();
        }
        if (!output.contains('\n')) {
            *error = QStringLiteral("dbus-daemon did not start: ") + logOf(QStringLiteral("dbus-daemon"));
            return false;
        }
        m_address = QString::fromUtf8(output.left(output.indexOf('\n')).trimmed());
        m_watch = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(m_address, QStringLiteral("corvane-test-system-bus")));
        if (!m_watch->isConnected()) {
            *error = QStringLiteral("the bus does not answer: ") + m_watch->lastError().message();
            return false;
        }
        return true;
    }

    // polkitd on the bus; it reads the rules of /etc/polkit-1/rules.d as on the machine.
    bool startPolkit(QString *error) {
        launch(QLatin1String(polkitDaemon), {QStringLiteral("--no-debug")}, QStringLiteral("polkitd"));
        return waitForName(QLatin1String(polkitName), error);
    }

    // The package service on the bus. It clears its environment unless told to keep it, and then looks
    // for the machine's own system bus: --keep-environment is what keeps it on this one. Its package
    // tool reads no source list, so nothing it does can reach a network; local files are all it gets.
    bool startPackageKit(QString *error) {
        QFile apt(path(QStringLiteral("apt.conf")));
        if (!apt.open(QIODevice::WriteOnly)) {
            *error = QStringLiteral("cannot write apt.conf");
            return false;
        }
        QDir().mkpath(path(QStringLiteral("sources.list.d")));
        apt.write(QStringLiteral("Dir::Etc::SourceList \"/dev/null\";\nDir::Etc::SourceParts \"%1\";\n"
                                 "Dir::Cache::pkgcache \"\";\nDir::Cache::srcpkgcache \"\";\n"
                                 "Acquire::Retries \"0\";\n")
                      .arg(path(QStringLiteral("sources.list.d")))
                      .toUtf8());
        apt.close();
        QProcessEnvironment environment = this->environment();
        environment.insert(QStringLiteral("APT_CONFIG"), apt.fileName());
        // Nothing of the test's own settings for Qt or the client reaches a daemon of the system.
        environment.remove(QStringLiteral("LD_PRELOAD"));
        launch(QLatin1String(packageDaemon),
               {QStringLiteral("--keep-environment"), QStringLiteral("--disable-timer"),
                QStringLiteral("--verbose")},
               QStringLiteral("packagekitd"), true, environment);
        return waitForName(QLatin1String(packageName), error);
    }

    // Ends one daemon (and what it started); its name leaves the bus.
    void stopDaemon(const QString &label) {
        for (Daemon &daemon : m_daemons)
            if (daemon.label == label)
                end(daemon);
        QElapsedTimer waited;
        waited.start();
        const QString name =
            label == QLatin1String("packagekitd") ? QLatin1String(packageName) : QLatin1String(polkitName);
        while (m_watch && m_watch->interface()->isServiceRegistered(name) && waited.elapsed() < 10000)
            QThread::msleep(50);
    }

    // Every daemon, newest first, then the bus.
    void stop() {
        for (auto it = m_daemons.rbegin(); it != m_daemons.rend(); ++it)
            end(*it);
        m_watch.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("corvane-test-system-bus"));
    }

    QString address() const { return m_address; }
    // This process's environment, with the system bus pointing at this one.
    QProcessEnvironment environment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), m_address);
        return environment;
    }
    // What a daemon wrote, for a failure's message.
    QString logOf(const QString &label) const {
        QFile log(path(label + QStringLiteral(".log")));
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll().right(4000)) : QString();
    }
    QString path(const QString &name) const { return m_dir.filePath(name); }

    // Lets `user` install local packages through the package service without a password, as an
    // administrator's rule would; removed again when the returned guard goes. polkitd notices the file
    // by itself; a moment is left for it to.
    class Rule {
    public:
        explicit Rule(QString file) : m_file(std::move(file)) {}
        ~Rule() {
            if (!m_file.isEmpty())
                QFile::remove(m_file);
        }
        Rule(Rule &&other) noexcept : m_file(std::exchange(other.m_file, QString())) {}
        bool isValid() const { return !m_file.isEmpty(); }

    private:
        QString m_file;
    };
    static Rule allowPackageInstall(const QString &user,
                                    const QString &rulesDir = QStringLiteral("/etc/polkit-1/rules.d")) {
        const QString file = QDir(rulesDir).filePath(QStringLiteral("49-corvane-test-%1.rules").arg(user));
        QFile rule(file);
        if (!QDir().mkpath(rulesDir) || !rule.open(QIODevice::WriteOnly))
            return Rule(QString());
        rule.write(QStringLiteral(
                       "polkit.addRule(function(action, subject) {\n"
                       "    if ((action.id == \"org.freedesktop.packagekit.package-install-untrusted\" ||\n"
                       "         action.id == \"org.freedesktop.packagekit.package-install\") &&\n"
                       "        subject.user == \"%1\")\n"
                       "        return polkit.Result.YES;\n"
                       "});\n")
                       .arg(user)
                       .toUtf8());
        rule.close();
        // polkitd runs as its own user on a real system and must read the rule.
        rule.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                            QFileDevice::ReadOther);
        QThread::msleep(1500);
        return Rule(file);
    }

private:
    struct Daemon {
        QString label;
        std::unique_ptr<QProcess> process;
    };

    QProcess *launch(const QString &program, const QStringList &arguments, const QString &label,
                     bool logAll = true, const QProcessEnvironment &environment = {}) {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment.isEmpty() ? this->environment() : environment);
        process->setChildProcessModifier([] { ::setpgid(0, 0); });
        process->setStandardErrorFile(path(label + QStringLiteral(".log")));
        if (logAll)
            process->setStandardOutputFile(path(label + QStringLiteral(".log")), QIODevice::Append);
        process->start(program, arguments);
        process->waitForStarted(10000);
        m_daemons.push_back({label, std::move(process)});
        return m_daemons.back().process.get();
    }

    static void end(Daemon &daemon) {
        QProcess &process = *daemon.process;
        const qint64 group = process.processId();
        if (process.state() == QProcess::NotRunning || group <= 0)
            return;
        ::kill(-pid_t(group), SIGTERM);
        if (!process.waitForFinished(10000)) {
            ::kill(-pid_t(group), SIGKILL);
            process.waitForFinished(5000);
        }
        // Whatever it started and left behind.
        ::kill(-pid_t(group), SIGKILL);
    }

    bool waitForName(const QString &name, QString *error) {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 20000) {
            if (m_watch->interface()->isServiceRegistered(name))
                return true;
            QThread::msleep(100);
        }
        *error = QStringLiteral("%1 did not appear on the bus. %2").arg(name, logOf(m_daemons.back().label));
        return false;
    }

    QTemporaryDir m_dir;
    QString m_address;
    std::unique_ptr<QDBusConnection> m_watch;
    std::vector<Daemon> m_daemons;
};

} // namespace corvane::e2e
