// The installed client updates itself, as an employee sees it: this build's package is installed with apt;
// the client, run by an ordinary user whom an administrator's polkit rule lets install packages, signs in
// and is offered the next build through the devstack's feed. "Update" downloads it, checks it and installs
// it through the real package service on a system bus of the test's own; "Restart" ends the old program and
// the new build comes up signed in. A download whose bytes were changed is refused before the package
// service hears of it.
#include "e2e_sign_in.h"
#include "e2e_stack.h"
#include "system_bus.h"
#include "system_packages.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QJsonArray>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace corvane::e2e;

namespace {

const QString kPackage = QStringLiteral("corvane");
const QString kClient = QStringLiteral(CORVANE_INSTALLED_CLIENT);
const QString kVersion = QStringLiteral(CORVANE_VERSION);
const QString kBuild = QStringLiteral(CORVANE_BUILD_NUMBER);
const QString kNextBuild = QStringLiteral(CORVANE_NEXT_BUILD_NUMBER);

// Where the dialog's buttons are in a window of the default size on the virtual display: the dialog is
// centred, and the rightmost button of its last row is the one that goes on ("Update", then "Restart").
const QPoint kUpdateButton(701, 422);
const QPoint kRestartButton(701, 431);

// The files below `folder`, by their path inside it.
QStringList filesBelow(const QString &folder) {
    QStringList files;
    for (QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

// What the client wrote to its log file from `from` on; true once `needle` is in it, false when time is up.
bool waitForLog(const QString &log, qsizetype from, const QByteArray &needle, int timeoutMs,
                QByteArray *text) {
    QElapsedTimer timer;
    timer.start();
    do {
        QFile file(log);
        if (file.open(QIODevice::ReadOnly)) {
            *text = file.readAll().mid(from);
            if (text->contains(needle))
                return true;
        }
        QTest::qWait(200);
    } while (timer.elapsed() < timeoutMs);
    return false;
}

bool clickAt(const QPoint &point) {
    return clickInWindow(point.x(), point.y());
}

// The sign-in page may still be loading when its route is logged: press until the flow has started.
bool pressSignIn(const QString &log, qsizetype from) {
    QByteArray text;
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (!pressReturn())
            return false;
        if (waitForLog(log, from, "Google sign-in: waiting for the browser", 2000, &text))
            return true;
    }
    return false;
}

} // namespace

class TestE2EUpdateClient : public QObject {
    Q_OBJECT

    QTemporaryDir m_work;
    QString m_installed; // this build's package
    QString m_next;      // the next build's
    Devstack m_devstack;
    SystemBus m_bus;
    QString m_user;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
    std::unique_ptr<SystemBus::Rule> m_rule;
    ClientHome m_home;
    QString m_log;

    // The client of the user's home, on the display, its output appended to one file: the program the
    // update restarts writes on where the old one stopped.
    void startClient(QProcess &client) {
        QProcessEnvironment env = m_bus.environment();
        const QProcessEnvironment home = m_home.environment(true);
        for (const QString &key : home.keys())
            env.insert(key, home.value(key));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        env.insert(QStringLiteral("HOME"), homeDir());
        env.insert(QStringLiteral("USER"), m_user);
        env.insert(QStringLiteral("LOGNAME"), m_user);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.path(QStringLiteral("runtime")));
        env.insert(QStringLiteral("XAUTHORITY"), m_home.path(QStringLiteral("Xauthority")));
        env.insert(QStringLiteral("BROWSER"), m_home.path(QStringLiteral("browser.sh")));
        client.setProcessEnvironment(env);
        client.setWorkingDirectory(homeDir());
        client.setProcessChannelMode(QProcess::MergedChannels);
        client.setStandardOutputFile(m_log, QIODevice::Append);
        client.setChildProcessModifier([uid = m_uid, gid = m_gid] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
                ::_exit(127);
        });
        client.start(kClient, {});
        QVERIFY(client.waitForStarted(10000));
    }

    QString homeDir() const { return QFileInfo(m_home.configDir()).path(); }
    qsizetype logSize() const { return QFileInfo(m_log).size(); }

    // Every client of the user, the one a restart started included.
    void stopClients() {
        runUnattended(QStringLiteral("pkill"), {QStringLiteral("-TERM"), QStringLiteral("-u"), m_user,
                                                QStringLiteral("-x"), QStringLiteral("corvane")});
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 10000 &&
               runUnattended(QStringLiteral("pgrep"),
                             {QStringLiteral("-u"), m_user, QStringLiteral("-x"), QStringLiteral("corvane")})
                       .exitCode == 0)
            QTest::qWait(200);
        runUnattended(QStringLiteral("pkill"), {QStringLiteral("-KILL"), QStringLiteral("-u"), m_user});
    }

    // The files of the user's private download folder.
    QStringList downloads() const {
        return filesBelow(m_home.path(QStringLiteral("cache/Corvane/Corvane/updates")));
    }

    // The feed offers the next build, its package signed with the test key (changed after signing when
    // `tampered`).
    void offerNextBuild(bool tampered) {
        QJsonObject item{{QStringLiteral("version"), kNextBuild},
                         {QStringLiteral("shortVersionString"), kVersion},
                         {QStringLiteral("os"), QStringLiteral("linux")},
                         {QStringLiteral("file"), m_next},
                         {QStringLiteral("signingKey"), QStringLiteral(CORVANE_UPDATE_SIGNING_KEY)}};
        if (tampered)
            item.insert(QStringLiteral("tamper"), true);
        const QJsonDocument answer = m_devstack.control("POST", QStringLiteral("updates"),
                                                        {{QStringLiteral("items"), QJsonArray{item}}});
        QVERIFY2(answer.object().value(QStringLiteral("error")).isUndefined(), answer.toJson().constData());
    }

    // The next build's package: this build's, with the next build's library and version. Built as root,
    // readable by all, as a package on the feed's server is.
    void makeNextBuild() {
        const QString root = m_work.filePath(QStringLiteral("next-root"));
        ToolRun step = runUnattended(QStringLiteral("dpkg-deb"), {QStringLiteral("-R"), m_installed, root});
        QVERIFY2(step.exitCode == 0, step.output.constData());
        const QStringList libraries =
            filesBelow(root).filter(QRegularExpression(QStringLiteral("/libApp\\.so\\.[0-9.]+$")));
        QStringList realFiles;
        for (const QString &library : libraries)
            if (!QFileInfo(QDir(root).filePath(library)).isSymLink())
                realFiles << library;
        QCOMPARE(realFiles.size(), 1);
        const QString library = QDir(root).filePath(realFiles.first());
        QVERIFY(QFile::remove(library));
        // Stripped, as the package's own copy is.
        step =
            runUnattended(QStringLiteral("strip"), {QStringLiteral("--strip-unneeded"), QStringLiteral("-o"),
                                                    library, QStringLiteral(CORVANE_NEXT_BUILD_LIBRARY)});
        QVERIFY2(step.exitCode == 0, step.output.constData());
        QVERIFY(QFile::setPermissions(library, QFile::permissions(library) | QFileDevice::ReadOther));

        const QString control = QDir(root).filePath(QStringLiteral("DEBIAN/control"));
        QFile controlFile(control);
        QVERIFY(controlFile.open(QIODevice::ReadOnly));
        QString text = QString::fromUtf8(controlFile.readAll());
        controlFile.close();
        const QString version = QStringLiteral("Version: %1-%2\n").arg(kVersion, kBuild);
        QVERIFY2(text.contains(version), qPrintable(text));
        text.replace(version, QStringLiteral("Version: %1-%2\n").arg(kVersion, kNextBuild));
        QVERIFY(controlFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
        controlFile.write(text.toUtf8());
        controlFile.close();

        // The sums of what the package installs, as dpkg's checks read them.
        QByteArray sums;
        for (const QString &file : filesBelow(root)) {
            if (file.startsWith(QLatin1String("DEBIAN/")) || QFileInfo(QDir(root).filePath(file)).isSymLink())
                continue;
            QFile content(QDir(root).filePath(file));
            QVERIFY(content.open(QIODevice::ReadOnly));
            sums += QCryptographicHash::hash(content.readAll(), QCryptographicHash::Md5).toHex() + "  " +
                    file.toUtf8() + '\n';
        }
        QFile sumsFile(QDir(root).filePath(QStringLiteral("DEBIAN/md5sums")));
        QVERIFY(sumsFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
        sumsFile.write(sums);
        sumsFile.close();

        m_next = m_work.filePath(QStringLiteral("corvane_%1-%2.deb").arg(kVersion, kNextBuild));
        step = runUnattended(QStringLiteral("dpkg-deb"),
                             {QStringLiteral("--build"), QStringLiteral("--root-owner-group"), root, m_next},
                             300000);
        QVERIFY2(step.exitCode == 0, step.output.constData());
        step = runUnattended(QStringLiteral("dpkg-deb"),
                             {QStringLiteral("-f"), m_next, QStringLiteral("Version")});
        QCOMPARE(QString::fromUtf8(step.output.trimmed()), QStringLiteral("%1-%2").arg(kVersion, kNextBuild));
    }

private Q_SLOTS:
    void initTestCase() {
        if (const QString missing = SystemBus::missing(); !missing.isEmpty())
            QSKIP(qPrintable(QStringLiteral("Not run: ") + missing));
        const QString missing = missingForTheBrowser();
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
        for (const char *tool : {"apt-get", "dpkg-deb", "strip", "useradd", "pkill", "pgrep"})
            QVERIFY2(!systemTool(QLatin1String(tool)).isEmpty(), tool);
        QVERIFY2(qEnvironmentVariableIsSet("XAUTHORITY"),
                 "runs under xvfb-run, which gives the display a key");
        // A package of the same name put there by hand would be replaced and then removed.
        QVERIFY2(installedVersion(kPackage).isEmpty(),
                 "corvane is installed on this machine already; remove it to run this suite");
        QVERIFY(m_work.isValid());
        // apt and the package service read the packages as users of their own.
        ::chmod(QFile::encodeName(m_work.path()).constData(), 0755);

        const ToolRun cpack = runUnattended(QStringLiteral(CORVANE_CPACK_COMMAND),
                                            {QStringLiteral("-G"), QStringLiteral("DEB"),
                                             QStringLiteral("--config"), QStringLiteral(CORVANE_CPACK_CONFIG),
                                             QStringLiteral("-B"), m_work.filePath(QStringLiteral("cpack"))},
                                            300000);
        QVERIFY2(cpack.exitCode == 0, cpack.output.constData());
        const QStringList debs = QDir(m_work.filePath(QStringLiteral("cpack")))
                                     .entryList({QStringLiteral("corvane_*.deb")}, QDir::Files);
        QCOMPARE(debs.size(), 1);
        m_installed = m_work.filePath(QStringLiteral("cpack/") + debs.first());
        makeNextBuild();
        if (QTest::currentTestFailed())
            return;

        QString error;
        QVERIFY2(m_devstack.start(QStringLiteral(CORVANE_DEVSTACK_BINARY), &error), qPrintable(error));
        QVERIFY2(m_bus.start(&error), qPrintable(error));
        QVERIFY2(m_bus.startPolkit(&error), qPrintable(error));
        QVERIFY2(m_bus.startPackageKit(&error), qPrintable(error));

        // The employee: an ordinary account, allowed to install packages by an administrator's rule.
        m_user = QStringLiteral("cvclient%1").arg(QCoreApplication::applicationPid());
        runUnattended(systemTool(QStringLiteral("userdel")),
                      {QStringLiteral("-f"), m_user}); // left by a crash
        const ToolRun added = runUnattended(systemTool(QStringLiteral("useradd")),
                                            {QStringLiteral("-M"), QStringLiteral("-N"), QStringLiteral("-s"),
                                             QStringLiteral("/usr/sbin/nologin"), m_user});
        QVERIFY2(added.exitCode == 0, added.output.constData());
        const passwd *account = ::getpwnam(qPrintable(m_user));
        QVERIFY(account);
        m_uid = account->pw_uid;
        m_gid = account->pw_gid;
        m_rule = std::make_unique<SystemBus::Rule>(SystemBus::allowPackageInstall(m_user));
        QVERIFY(m_rule->isValid());

        // The user's home: the client's folders, the browser, and the display's key.
        QVERIFY(m_home.isValid());
        QVERIFY(m_home.writeConfig(m_devstack.clientConfig()));
        QVERIFY(installBrowser(m_home));
        QVERIFY(QDir().mkpath(m_home.path(QStringLiteral("runtime"))));
        QVERIFY(QFile::copy(qEnvironmentVariable("XAUTHORITY"), m_home.path(QStringLiteral("Xauthority"))));
        m_log = m_work.filePath(QStringLiteral("client.log"));
        QFile log(m_log);
        QVERIFY(log.open(QIODevice::WriteOnly));
        log.close();
        const ToolRun owned = runUnattended(
            QStringLiteral("chown"),
            {QStringLiteral("-R"), QStringLiteral("%1:%2").arg(m_uid).arg(m_gid), homeDir(), m_log});
        QVERIFY2(owned.exitCode == 0, owned.output.constData());
        ::chmod(QFile::encodeName(m_home.path(QStringLiteral("runtime"))).constData(), 0700);

        // This build, installed as an administrator would.
        const ToolRun install = runUnattended(
            QStringLiteral("apt-get"),
            {QStringLiteral("install"), QStringLiteral("-y"), QStringLiteral("--no-install-recommends"),
             QStringLiteral("-o"), QStringLiteral("Dir::Etc::SourceList=/dev/null"), QStringLiteral("-o"),
             QStringLiteral("Dir::Etc::SourceParts=/dev/null"), m_installed},
            300000);
        QVERIFY2(install.exitCode == 0, install.output.constData());
        QCOMPARE(installedVersion(kPackage), QStringLiteral("%1-%2").arg(kVersion, kBuild));

        m_devstack.control("POST", QStringLiteral("reset"));
        m_devstack.control("POST", QStringLiteral("google/auto-choose"),
                           {{QStringLiteral("account"), kDevelopmentAccount}});
    }

    void cleanupTestCase() {
        if (!m_user.isEmpty()) {
            stopClients();
            runUnattended(systemTool(QStringLiteral("userdel")), {QStringLiteral("-f"), m_user});
        }
        stopBrowser(m_home);
        m_rule.reset();
        m_bus.stop();
        m_devstack.stopAll();
        if (!installedVersion(kPackage).isEmpty())
            runUnattended(QStringLiteral("apt-get"),
                          {QStringLiteral("purge"), QStringLiteral("-y"), kPackage}, 300000);
    }

    // A download whose bytes changed after signing is deleted unread by the package service; what runs
    // stays as it was.
    void refusesAChangedDownload() {
        offerNextBuild(true);
        QProcess client;
        const auto stopClient = qScopeGuard([this] { stopClients(); });
        const qsizetype from = logSize();
        startClient(client);
        QByteArray log;
        QVERIFY2(waitForLog(m_log, from, kSignInPage, 30000, &log), log.constData());
        QVERIFY2(pressSignIn(m_log, from), log.constData());
        QVERIFY2(waitForLog(m_log, from, kHomePage, kSignInTimeoutMs, &log), log.constData());
        QVERIFY2(waitForLog(m_log, from, "Update available: ", 30000, &log), log.constData());
        QTest::qWait(1000); // the dialog fades in

        QVERIFY(clickAt(kUpdateButton));
        QVERIFY2(waitForLog(m_log, from, "is refused: ", 120000, &log), log.constData());
        QVERIFY2(log.contains("signature"), log.constData());
        QCOMPARE(downloads(), QStringList());
        QVERIFY2(!m_bus.logOf(QStringLiteral("packagekitd")).contains(QLatin1String("InstallFiles")),
                 qPrintable(m_bus.logOf(QStringLiteral("packagekitd"))));
        QCOMPARE(installedVersion(kPackage), QStringLiteral("%1-%2").arg(kVersion, kBuild));
        QCOMPARE(client.state(), QProcess::Running);
    }

    // "Update", then "Restart": the next build is installed by the package service, and comes up in the
    // old one's place, signed in.
    void updatesAndRestartsIntoTheNextBuild() {
        offerNextBuild(false);
        QProcess client;
        const auto stopClient = qScopeGuard([this] { stopClients(); });
        const qsizetype from = logSize();
        startClient(client);
        QByteArray log;
        QVERIFY2(waitForLog(m_log, from,
                            QByteArray("Corvane ") + kVersion.toUtf8() + " (" + kBuild.toUtf8() + ") starts",
                            30000, &log),
                 log.constData());
        // Signed in before: the session is kept.
        QVERIFY2(waitForLog(m_log, from, kHomePage, 30000, &log), log.constData());
        QVERIFY2(waitForLog(m_log, from, "Update available: ", 30000, &log), log.constData());
        QTest::qWait(1000);

        QVERIFY(clickAt(kUpdateButton));
        QVERIFY2(waitForLog(m_log, from, "is installed; a restart finishes it", 300000, &log),
                 qPrintable(QString::fromUtf8(log) + m_bus.logOf(QStringLiteral("packagekitd"))));
        QCOMPARE(installedVersion(kPackage), QStringLiteral("%1-%2").arg(kVersion, kNextBuild));
        // The checked file is not kept once it is installed.
        QCOMPARE(downloads(), QStringList());
        QTest::qWait(1000);

        QVERIFY(clickAt(kRestartButton));
        QVERIFY2(client.waitForFinished(30000), log.constData());
        QCOMPARE(client.exitStatus(), QProcess::NormalExit);
        QCOMPARE(client.exitCode(), 0);
        const QByteArray next =
            QByteArray("Corvane ") + kVersion.toUtf8() + " (" + kNextBuild.toUtf8() + ") starts";
        QVERIFY2(waitForLog(m_log, from, next, 30000, &log), log.constData());
        const qsizetype restarted = log.indexOf(next);
        QVERIFY2(waitForLog(m_log, from + restarted, kHomePage, 30000, &log), log.constData());
        // Signed in, it checks the feed again and finds nothing newer than itself.
        QVERIFY2(waitForLog(m_log, from + restarted, "No newer release in the update feed", 30000, &log),
                 log.constData());
        const ToolRun running =
            runUnattended(QStringLiteral("pgrep"),
                          {QStringLiteral("-u"), m_user, QStringLiteral("-x"), QStringLiteral("corvane")});
        QVERIFY2(running.exitCode == 0, running.output.constData());
    }
};

QTEST_GUILESS_MAIN(TestE2EUpdateClient)
#include "tst_e2e_update_client.moc"
