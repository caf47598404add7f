#include "e2e_stack.h"
#include "host/platform/packagekit_update_installer.h"
#include "system_bus.h"
#include "system_packages.h"

#include <QCoroTask>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <optional>

using namespace corvane;
using namespace corvane::e2e;
using host::PackageKitUpdateInstaller;

namespace {

const QString kProbe = QStringLiteral("corvane-update-probe");
const QString kProbeFile = QStringLiteral("/usr/share/corvane-update-probe/probe");
constexpr char kHelperArgument[] = "--install-as-helper";

// The installer as the client makes it, watching `watched` as its program, with a limit that ends a
// stuck transaction within the suite's time.
PackageKitUpdateInstaller::Settings settingsFor(const QString &watched) {
    return {.installedProgram = watched, .transactionLimit = std::chrono::minutes(3)};
}

void purgeProbe() {
    runUnattended(QStringLiteral("dpkg"), {QStringLiteral("--purge"), kProbe});
}

bool writeFile(const QString &path, const QByteArray &content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// The probe package: one file, no dependencies, no scripts. Readable by everyone, as a download in a
// user's folder is by the package service.
QString buildProbe(const QString &folder, const QString &version) {
    const QString root = QDir(folder).filePath(QStringLiteral("root-") + version);
    if (!writeFile(root + QStringLiteral("/DEBIAN/control"),
                   QStringLiteral("Package: %1\nVersion: %2\nArchitecture: all\nMaintainer: Tests "
                                  "<tests@example.invalid>\nDescription: the update tests' probe\n")
                       .arg(kProbe, version)
                       .toUtf8()) ||
        !writeFile(root + kProbeFile, version.toUtf8() + '\n'))
        return {};
    const QString package = QDir(folder).filePath(QStringLiteral("%1_%2_all.deb").arg(kProbe, version));
    const ToolRun built =
        runUnattended(QStringLiteral("dpkg-deb"),
                      {QStringLiteral("--build"), QStringLiteral("--root-owner-group"), root, package});
    if (built.exitCode != 0)
        qWarning("dpkg-deb --build: %s", built.output.constData());
    return built.exitCode == 0 ? package : QString();
}

QCoro::Task<> installAndPrint(QString file, QString watched) {
    PackageKitUpdateInstaller installer(settingsFor(watched));
    const UpdateInstaller::Outcome outcome = co_await installer.install(file);
    std::printf("%s: %s\n",
                outcome.result == UpdateInstaller::Result::installed ? "installed" : "not installed",
                qUtf8Printable(outcome.detail));
    std::fflush(stdout);
    QCoreApplication::quit();
}

// The installer in a process of another user: installs `file` and prints the outcome.
int installAsHelper(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QTimer::singleShot(0, &app,
                       [file = QString::fromLocal8Bit(argv[2]), watched = QString::fromLocal8Bit(argv[3])] {
                           installAndPrint(file, watched);
                       });
    return app.exec();
}

} // namespace

class TestUpdateInstall : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        if (const QString missing = SystemBus::missing(); !missing.isEmpty())
            QSKIP(qPrintable(QStringLiteral("Not run: ") + missing));
        QVERIFY2(m_packages.isValid(), "no temporary folder");
        ::chmod(QFile::encodeName(m_packages.path()).constData(), 0755);
        m_probe = buildProbe(m_packages.path(), QStringLiteral("1.0-1"));
        QVERIFY(!m_probe.isEmpty());
        m_damaged = m_packages.filePath(QStringLiteral("damaged.deb"));
        QVERIFY(QFile::copy(m_probe, m_damaged));
        QFile damaged(m_damaged);
        QVERIFY(damaged.resize(damaged.size() / 2));

        QString error;
        QVERIFY2(m_bus.start(&error), qPrintable(error));
        // Before anything of this process opens the system bus: the installer's is this one.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_bus.address().toUtf8());
        QVERIFY2(m_bus.startPolkit(&error), qPrintable(error));
        QVERIFY2(m_bus.startPackageKit(&error), qPrintable(error));
        purgeProbe();
    }
    void cleanup() { purgeProbe(); }
    void cleanupTestCase() {
        m_bus.stop();
        purgeProbe();
    }

    // Through the package service and polkit on the bus (root is always allowed): the package is
    // installed, and the installer says so only when the program it watches is a new file on disk.
    void installThroughThePackageService_data() {
        QTest::addColumn<QString>("file");         // "probe" or "damaged"
        QTest::addColumn<bool>("installedBefore"); // the same package already installed
        QTest::addColumn<QString>("watched");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QString>("detail");     // what a failure says
        QTest::addColumn<QString>("afterwards"); // the probe's installed version
        QTest::newRow("new package") << "probe" << false << kProbeFile << true << ""
                                     << "1.0-1";
        QTest::newRow("program not replaced")
            << "probe" << false << QStringLiteral("/usr/share/corvane-update-probe/not-in-the-package")
            << false
            << "reported success, but /usr/share/corvane-update-probe/not-in-the-package is not there"
            << "1.0-1";
        // The package service reports success and leaves the files as they were: only the look at the
        // program on disk tells.
        QTest::newRow("already installed")
            << "probe" << true << kProbeFile << false << "is the same file as before"
            << "1.0-1";
        QTest::newRow("damaged package")
            << "damaged" << false << kProbeFile << false << "the package service ended with failed (error"
            << "";
    }
    void installThroughThePackageService() {
        QFETCH(QString, file);
        QFETCH(bool, installedBefore);
        QFETCH(QString, watched);
        QFETCH(bool, installed);
        QFETCH(QString, detail);
        QFETCH(QString, afterwards);
        if (installedBefore) {
            const ToolRun installedByHand =
                runUnattended(QStringLiteral("dpkg"), {QStringLiteral("-i"), m_probe});
            QVERIFY2(installedByHand.exitCode == 0, installedByHand.output.constData());
        }
        // As at the client's start: the program on disk as it is before the update.
        PackageKitUpdateInstaller installer(settingsFor(watched));
        if (!installed)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("not installed: ")));
        const UpdateInstaller::Outcome outcome =
            QCoro::waitFor(installer.install(file == QLatin1String("probe") ? m_probe : m_damaged));
        QVERIFY2((outcome.result == UpdateInstaller::Result::installed) == installed,
                 qPrintable(outcome.detail + QLatin1Char('\n') + m_bus.logOf(QStringLiteral("packagekitd"))));
        QVERIFY2(outcome.detail.contains(detail), qPrintable(outcome.detail));
        QCOMPARE(installedVersion(kProbe), afterwards);
    }

    // An ordinary user is allowed by an administrator's polkit rule, and refused without it (there is
    // no agent here to ask anyone for a password).
    void ordinaryUserNeedsTheAdministratorsRule_data() {
        QTest::addColumn<bool>("rule");
        QTest::newRow("no rule") << false;
        QTest::newRow("rule for the user") << true;
    }
    void ordinaryUserNeedsTheAdministratorsRule() {
        QFETCH(bool, rule);
        const QString user = QStringLiteral("cvupdate%1").arg(QCoreApplication::applicationPid());
        runUnattended(systemTool(QStringLiteral("userdel")), {QStringLiteral("-f"), user}); // left by a crash
        const ToolRun added = runUnattended(systemTool(QStringLiteral("useradd")),
                                            {QStringLiteral("-M"), QStringLiteral("-N"), QStringLiteral("-s"),
                                             QStringLiteral("/usr/sbin/nologin"), user});
        QVERIFY2(added.exitCode == 0, added.output.constData());
        const auto removeUser = qScopeGuard([&user] {
            runUnattended(systemTool(QStringLiteral("userdel")), {QStringLiteral("-f"), user});
        });
        std::optional<SystemBus::Rule> allowed;
        if (rule) {
            allowed.emplace(SystemBus::allowPackageInstall(user));
            QVERIFY(allowed->isValid());
        }
        const ToolRun helper = runUnattended(systemTool(QStringLiteral("runuser")),
                                             {QStringLiteral("-u"), user, QStringLiteral("--"),
                                              QCoreApplication::applicationFilePath(),
                                              QLatin1String(kHelperArgument), m_probe, kProbeFile},
                                             180000, m_bus.environment());
        // Without the rule polkit has no agent to ask and refuses; the transaction fails.
        const QByteArray expected =
            rule ? "installed: " : "not installed: the package service ended with failed";
        QVERIFY2(helper.output.startsWith(expected) ||
                     helper.output.contains(QByteArray("\n").append(expected)),
                 qPrintable(QString::fromUtf8(helper.output) + m_bus.logOf(QStringLiteral("polkitd"))));
        QCOMPARE(installedVersion(kProbe), rule ? QStringLiteral("1.0-1") : QString());
    }

    // No package service on the bus: the desktop's handler for packages gets the file (here a script
    // that notes what it was given, made the handler through the desktop's own MIME settings).
    void noPackageServiceHandsTheFileToTheDesktop() {
        QTemporaryDir home;
        const QString record = home.filePath(QStringLiteral("opened"));
        const QString handler = home.filePath(QStringLiteral("handler.sh"));
        QVERIFY(writeFile(handler,
                          QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1.tmp' && mv '%1.tmp' '%1'\n")
                              .arg(record)
                              .toUtf8()));
        QVERIFY(QFile::setPermissions(handler, QFile::permissions(handler) | QFileDevice::ExeOwner));
        QVERIFY(writeFile(home.filePath(QStringLiteral("data/applications/corvane-test-packages.desktop")),
                          QStringLiteral("[Desktop Entry]\nType=Application\nName=Test packages\nExec=%1 %f\n"
                                         "MimeType=application/vnd.debian.binary-package;\n")
                              .arg(handler)
                              .toUtf8()));
        QVERIFY(writeFile(home.filePath(QStringLiteral("config/mimeapps.list")),
                          "[Default Applications]\n"
                          "application/vnd.debian.binary-package=corvane-test-packages.desktop\n"));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
        qunsetenv("XDG_CURRENT_DESKTOP");

        m_bus.stopDaemon(QStringLiteral("packagekitd"));
        PackageKitUpdateInstaller installer(settingsFor(kProbeFile));
        const UpdateInstaller::Outcome outcome = QCoro::waitFor(installer.install(m_probe));
        QVERIFY2(outcome.result == UpdateInstaller::Result::openedInDesktop, qPrintable(outcome.detail));
        QVERIFY2(outcome.detail.contains(QLatin1String("org.freedesktop.PackageKit")),
                 qPrintable(outcome.detail));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 20000);
        QFile opened(record);
        QVERIFY(opened.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(opened.readAll()).trimmed(), m_probe);
        QCOMPARE(installedVersion(kProbe), QString());
    }

private:
    SystemBus m_bus;
    QTemporaryDir m_packages;
    QString m_probe;
    QString m_damaged;
};

int main(int argc, char *argv[]) {
    if (argc == 4 && qstrcmp(argv[1], kHelperArgument) == 0)
        return installAsHelper(argc, argv);
    QGuiApplication app(argc, argv);
    TestUpdateInstall test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_e2e_update_install.moc"
