// The installable product end to end: this build's Debian package is made with CPack, checked by
// lintian and the desktop validators, installed with apt, signs in against corvane-devstack from its
// installed place through headless chromium, and is removed again leaving nothing behind.
#include "e2e_sign_in.h"
#include "e2e_stack.h"
#include "system_packages.h"

#include <QImage>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

using namespace corvane::e2e;

namespace {

const QString kPackage = QStringLiteral("corvane");
const QString kClient = QStringLiteral(CORVANE_INSTALLED_CLIENT);
const QString kDesktopEntry = QStringLiteral("/usr/share/applications/com.corvane.desktop.desktop");
const QString kMetainfo = QStringLiteral("/usr/share/metainfo/com.corvane.desktop.metainfo.xml");

bool isInstalled() {
    return !installedVersion(kPackage).isEmpty();
}

// What apt leaves of the package when it is purged: nothing, or the reason.
void purge() {
    if (isInstalled())
        runUnattended(QStringLiteral("apt-get"), {QStringLiteral("purge"), QStringLiteral("-y"), kPackage});
}

} // namespace

class TestE2EPackage : public QObject {
    Q_OBJECT

    QTemporaryDir m_work;
    QString m_deb;
    QStringList m_installedFiles;
    Devstack m_devstack;

private Q_SLOTS:
    void initTestCase() {
        if (::geteuid() != 0)
            QSKIP("installs a package into the system, which needs root");
        for (const char *tool : {"apt-get", "dpkg-deb", "lintian", "desktop-file-validate", "appstreamcli"}) {
            QVERIFY2(!QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty(),
                     qPrintable(QStringLiteral("%1 is not installed (scripts/deps/package.apt)")
                                    .arg(QLatin1String(tool))));
        }
        const QString missing = missingForTheBrowser();
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
        // A package of the same name put there by hand would be replaced and then removed.
        QVERIFY2(!isInstalled(), "corvane is installed on this machine already; remove it to run this suite");
        QVERIFY(m_work.isValid());
        // apt reads the package as its own unprivileged user, which a private folder keeps out.
        QVERIFY(QFile::setPermissions(m_work.path(), QFile::permissions(m_work.path()) |
                                                         QFileDevice::ReadOther | QFileDevice::ExeOther |
                                                         QFileDevice::ReadGroup | QFileDevice::ExeGroup));
        QString error;
        QVERIFY2(m_devstack.start(QStringLiteral(CORVANE_DEVSTACK_BINARY), &error), qPrintable(error));
    }

    void cleanupTestCase() {
        m_devstack.stopAll();
        purge();
    }

    // The package of this build tree, its version from the project's one place.
    void makePackage() {
        const ToolRun cpack =
            runUnattended(QStringLiteral(CORVANE_CPACK_COMMAND),
                          {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
                           QStringLiteral(CORVANE_CPACK_CONFIG), QStringLiteral("-B"), m_work.path()},
                          300000);
        QVERIFY2(cpack.exitCode == 0, cpack.output.constData());
        const QStringList debs =
            QDir(m_work.path()).entryList({QStringLiteral("corvane_*.deb")}, QDir::Files);
        QCOMPARE(debs.size(), 1);
        m_deb = m_work.filePath(debs.first());
        QCOMPARE(debs.first(),
                 QStringLiteral("corvane_%1_%2.deb")
                     .arg(QStringLiteral(CORVANE_PACKAGE_VERSION),
                          QString::fromUtf8(
                              runUnattended(QStringLiteral("dpkg"), {QStringLiteral("--print-architecture")})
                                  .output.trimmed())));
        const ToolRun version = runUnattended(QStringLiteral("dpkg-deb"),
                                              {QStringLiteral("-f"), m_deb, QStringLiteral("Version")});
        QCOMPARE(version.output.trimmed(), QByteArray(CORVANE_PACKAGE_VERSION));
        // The libraries come from the binaries; the QML modules loaded at run time are named by hand.
        const QByteArray depends = runUnattended(QStringLiteral("dpkg-deb"),
                                                 {QStringLiteral("-f"), m_deb, QStringLiteral("Depends")})
                                       .output;
        for (const char *needed : {"libqt6quick6", "libqt6keychain1", "qml6-module-qtquick-controls"})
            QVERIFY2(depends.contains(needed), depends.constData());
    }

    void lintianFindsNoError() {
        QVERIFY(!m_deb.isEmpty());
        const ToolRun lintian =
            runUnattended(QStringLiteral("lintian"),
                          {QStringLiteral("--tag-display-limit"), QStringLiteral("0"), m_deb}, 300000);
        QStringList errors;
        for (const QByteArray &line : lintian.output.split('\n')) {
            if (line.startsWith("E: "))
                errors << QString::fromUtf8(line);
        }
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
        QVERIFY2(lintian.exitCode == 0, lintian.output.constData());
    }

    void installs() {
        QVERIFY(!m_deb.isEmpty());
        // Every dependency is on a machine that builds the client, so apt gets no package source to
        // download from; the recommended keyring is left out for the same reason.
        const ToolRun install = runUnattended(
            QStringLiteral("apt-get"),
            {QStringLiteral("install"), QStringLiteral("-y"), QStringLiteral("--no-install-recommends"),
             QStringLiteral("-o"), QStringLiteral("Dir::Etc::SourceList=/dev/null"), QStringLiteral("-o"),
             QStringLiteral("Dir::Etc::SourceParts=/dev/null"), m_deb},
            300000);
        QVERIFY2(install.exitCode == 0, install.output.constData());
        QVERIFY(isInstalled());
        const ToolRun list = runUnattended(QStringLiteral("dpkg"), {QStringLiteral("-L"), kPackage});
        for (const QByteArray &line : list.output.split('\n')) {
            const QString path = QString::fromUtf8(line.trimmed());
            if (!path.isEmpty() && !QFileInfo(path).isDir())
                m_installedFiles << path;
        }
        QVERIFY2(m_installedFiles.contains(kClient), list.output.constData());

        // The program finds its library through its own relative search path, not the build tree's.
        const ToolRun ldd = runUnattended(QStringLiteral("ldd"), {kClient});
        QVERIFY2(ldd.exitCode == 0 && !ldd.output.contains("not found"), ldd.output.constData());
        QVERIFY2(
            QRegularExpression(QStringLiteral("libApp\\.so\\.1 => /usr/\\S*lib/\\S*/corvane/libApp\\.so\\.1"))
                .match(QString::fromUtf8(ldd.output))
                .hasMatch(),
            ldd.output.constData());
        const ToolRun dynamic = runUnattended(QStringLiteral("readelf"), {QStringLiteral("-d"), kClient});
        QVERIFY2(dynamic.output.contains("[$ORIGIN/../lib/"), dynamic.output.constData());
        QVERIFY2(!dynamic.output.contains(QFileInfo(QStringLiteral(CORVANE_CPACK_CONFIG)).path().toUtf8()),
                 dynamic.output.constData());
    }

    // What the desktop shows: the entry validates, starts the installed program and has its icon.
    void appearsInTheDesktop() {
        if (!isInstalled())
            QSKIP("the package did not install");
        const ToolRun desktop = runUnattended(QStringLiteral("desktop-file-validate"), {kDesktopEntry});
        QVERIFY2(desktop.exitCode == 0 && desktop.output.trimmed().isEmpty(), desktop.output.constData());
        const ToolRun metainfo =
            runUnattended(QStringLiteral("appstreamcli"),
                          {QStringLiteral("validate"), QStringLiteral("--no-net"), kMetainfo});
        QVERIFY2(metainfo.exitCode == 0, metainfo.output.constData());

        QFile entry(kDesktopEntry);
        QVERIFY(entry.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(entry.readAll());
        const QRegularExpressionMatch exec =
            QRegularExpression(QStringLiteral("^Exec=(\\S+)"), QRegularExpression::MultilineOption)
                .match(text);
        QVERIFY2(exec.hasMatch(), qPrintable(text));
        QCOMPARE(QStandardPaths::findExecutable(exec.captured(1)), kClient);
        const QRegularExpressionMatch icon =
            QRegularExpression(QStringLiteral("^Icon=(\\S+)"), QRegularExpression::MultilineOption)
                .match(text);
        QVERIFY2(icon.hasMatch(), qPrintable(text));
        QVERIFY(QFileInfo::exists(
            QStringLiteral("/usr/share/icons/hicolor/scalable/apps/%1.svg").arg(icon.captured(1))));
        for (const int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
            const QString png =
                QStringLiteral("/usr/share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(icon.captured(1));
            const QImage image(png);
            QVERIFY2(image.size() == QSize(size, size), qPrintable(png));
        }
        // The metainfo's newest release is the package's version.
        QFile metainfoFile(kMetainfo);
        QVERIFY(metainfoFile.open(QIODevice::ReadOnly));
        const QByteArray upstream = QByteArray(CORVANE_PACKAGE_VERSION).split('-').first();
        QVERIFY(metainfoFile.readAll().contains(QByteArray("<release version=\"" + upstream + "\"")));
    }

    // The installed client against the devstack: sign-in through the browser to the home page.
    void signsInFromItsInstalledPlace() {
        if (!isInstalled())
            QSKIP("the package did not install");
        m_devstack.control("POST", QStringLiteral("reset"));
        m_devstack.control("POST", QStringLiteral("google/auto-choose"),
                           {{QStringLiteral("account"), kDevelopmentAccount}});
        ClientHome home;
        QProcess client;
        QByteArray output;
        const auto finish = qScopeGuard([&] {
            stop(client);
            stopBrowser(home);
        });
        signIn(m_devstack, client, output, home, kClient);
        if (QTest::currentTestFailed())
            return;
        // The desktop ties the window to the entry (its icon, one place in the dock) by the window's
        // class, X11's WM_CLASS: it must be the entry's StartupWMClass.
        QFile installedEntry(kDesktopEntry);
        QVERIFY(installedEntry.open(QIODevice::ReadOnly));
        const QRegularExpressionMatch wmClass =
            QRegularExpression(QStringLiteral("^StartupWMClass=(.+)$"), QRegularExpression::MultilineOption)
                .match(QString::fromUtf8(installedEntry.readAll()));
        QVERIFY(wmClass.hasMatch());
        const ToolRun windows = runUnattended(QStringLiteral("xdotool"),
                                              {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                               QStringLiteral("--pid"), QString::number(client.processId())});
        const QList<QByteArray> ids = windows.output.trimmed().split('\n');
        QVERIFY2(windows.exitCode == 0 && !ids.value(0).isEmpty(), windows.output.constData());
        for (const QByteArray &id : ids) {
            const ToolRun property =
                runUnattended(QStringLiteral("xprop"),
                              {QStringLiteral("-id"), QString::fromLatin1(id), QStringLiteral("WM_CLASS")});
            // WM_CLASS(STRING) = "<instance>", "<class>"
            const QRegularExpressionMatch names =
                QRegularExpression(QStringLiteral("= \"[^\"]*\", \"([^\"]*)\""))
                    .match(QString::fromUtf8(property.output));
            QVERIFY2(names.hasMatch(), property.output.constData());
            QCOMPARE(names.captured(1), wmClass.captured(1).trimmed());
        }
        stop(client);
        QCOMPARE(client.exitStatus(), QProcess::NormalExit);

        // The first run turned start at login on: the entry validates, and what its Exec line starts is
        // the installed client, which finds the stored session and opens the home page.
        const QString autostart = home.configDir() + QStringLiteral("/autostart/com.corvane.desktop.desktop");
        const ToolRun validate = runUnattended(QStringLiteral("desktop-file-validate"), {autostart});
        QVERIFY2(validate.exitCode == 0 && validate.output.trimmed().isEmpty(), validate.output.constData());
        QFile entry(autostart);
        QVERIFY(entry.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(entry.readAll());
        const QRegularExpressionMatch exec =
            QRegularExpression(QStringLiteral("^Exec=(.*)$"), QRegularExpression::MultilineOption)
                .match(text);
        QVERIFY2(exec.hasMatch(), qPrintable(text));
        QStringList command = exec.captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        QCOMPARE(command, (QStringList{kClient, QStringLiteral("--autostart")}));
        QProcess atLogin;
        QByteArray atLoginOutput;
        const auto stopAtLogin = qScopeGuard([&] { stop(atLogin); });
        atLogin.setProcessEnvironment(home.environment(true));
        atLogin.setProcessChannelMode(QProcess::MergedChannels);
        atLogin.start(command.takeFirst(), command);
        QVERIFY(atLogin.waitForStarted(10000));
        QVERIFY2(waitForOutput(atLogin, atLoginOutput, kHomePage, 30000), atLoginOutput.constData());
    }

    // Removing the package takes every file it brought; the user's own data is not its to take.
    void removesWithoutATrace() {
        if (!isInstalled())
            QSKIP("the package did not install");
        QVERIFY(!m_installedFiles.isEmpty());
        const ToolRun remove = runUnattended(
            QStringLiteral("apt-get"), {QStringLiteral("purge"), QStringLiteral("-y"), kPackage}, 300000);
        QVERIFY2(remove.exitCode == 0, remove.output.constData());
        QVERIFY(!isInstalled());
        for (const QString &path : std::as_const(m_installedFiles))
            QVERIFY2(!QFileInfo::exists(path), qPrintable(path + QStringLiteral(" is still there")));
        for (const QString &folder :
             {QStringLiteral("/usr/lib/x86_64-linux-gnu/corvane"), QStringLiteral("/usr/lib/corvane"),
              QStringLiteral("/usr/share/doc/corvane"), QStringLiteral("/etc/xdg/Corvane")})
            QVERIFY2(!QFileInfo::exists(folder), qPrintable(folder + QStringLiteral(" is still there")));
        QVERIFY(!QFileInfo::exists(kClient));
    }
};

QTEST_GUILESS_MAIN(TestE2EPackage)
#include "tst_e2e_package.moc"
