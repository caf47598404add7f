/*
 * Exercises the installer that applies a downloaded Debian package and restarts the program, with
 * real files in temporary folders. Packages are built by dpkg-deb from a written control file, so
 * identify() is checked against whole, damaged and non-package files and against the split of the
 * Debian version. installsUpdates() is given executable scripts and a symbolic link under a
 * temporary root. stampOf() is followed across a rename over the program. restart() runs inside
 * the event loop against a shell script, written as the installed program, that records the
 * arguments it was started with.
 */
#include "await.h"
#include "host/platform/login_start.h"
#include "host/platform/packagekit_update_installer.h"
#include "host/single_instance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <sys/stat.h>
#include <utime.h>

using namespace corvane;
using namespace corvane::host;

namespace {

// Creates the parent folders first. A short write counts as failure, like a failed open.
bool writeFile(const QString &path, const QByteArray &content, QFileDevice::Permissions extra = {}) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return false;
    file.close();
    // Extra permission bits are added to the file's current ones only when some are given. With
    // none, the mode stays as the file system created it.
    return !extra || file.setPermissions(file.permissions() | extra);
}

// A real Debian package with one file, built by dpkg-deb; empty when it cannot be built.
QString buildPackage(const QTemporaryDir &dir, const QString &name, const QString &version) {
    // Each package gets its own staging tree named after it, so two packages built in one folder
    // keep their files apart.
    const QString root = dir.filePath(QStringLiteral("root-") + name);
    const QByteArray control = QStringLiteral("Package: %1\nVersion: %2\nArchitecture: all\n"
                                              "Maintainer: Tests <tests@example.invalid>\n"
                                              "Description: a package of the tests\n")
                                   .arg(name, version)
                                   .toUtf8();
    // Any failed write gives up with an empty path, which callers treat as a package that could
    // not be built.
    if (!writeFile(root + QStringLiteral("/DEBIAN/control"), control) ||
        !writeFile(root + QStringLiteral("/usr/share/") + name + QStringLiteral("/note"), "note\n"))
        return {};
    const QString package = dir.filePath(name + QStringLiteral(".deb"));
    QProcess build;
    // --root-owner-group makes the files in the archive belong to root, whichever user runs the
    // test.
    build.start(QStringLiteral("dpkg-deb"),
                {QStringLiteral("--build"), QStringLiteral("--root-owner-group"), root, package});
    // A run longer than one minute, or a non-zero exit, counts as failure. dpkg-deb's error output
    // is logged so that the reason shows in the test log.
    if (!build.waitForFinished(60000) || build.exitCode() != 0) {
        qWarning("dpkg-deb --build: %s", build.readAllStandardError().constData());
        return {};
    }
    return package;
}

// Only the fields the tests vary are named. The designated initialisers leave every other member
// of Settings value-initialised.
PackageKitUpdateInstaller::Settings settingsFor(const QString &installed, const QString &running,
                                                QStringList arguments = {}) {
    return {.installedProgram = installed, .runningProgram = running, .arguments = std::move(arguments)};
}

} // namespace

// Each test makes its own temporary folder, so no test sees another's files.
class TestPackageKitUpdateInstaller : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // What a package says of itself, read by dpkg-deb from a real package; the feed's version and build
    // are the Debian version split at its last '-'.
    void identify_data() {
        QTest::addColumn<QString>("kind"); // "package", "text", "truncated" or "missing"
        QTest::addColumn<QString>("debianVersion");
        QTest::addColumn<QString>("version"); // empty: nothing is identified
        QTest::addColumn<QString>("build");
        // A fragment of the warning the installer must log, or empty when no warning is expected.
        QTest::addColumn<QString>("logged");
        QTest::newRow("version and build") << "package"
                                           << "1.0.0-7"
                                           << "1.0.0"
                                           << "7"
                                           << "";
        // Only the last '-' splits, so 1.2.0-rc1-12 gives version 1.2.0-rc1 and build 12.
        QTest::newRow("upstream part with a dash") << "package"
                                                   << "1.2.0-rc1-12"
                                                   << "1.2.0-rc1"
                                                   << "12"
                                                   << "";
        // With no '-' there is no build part, and the package is refused with a warning rather
        // than given an empty build.
        QTest::newRow("no build part") << "package"
                                       << "1.0.0"
                                       << ""
                                       << ""
                                       << "not a version with a build part";
        // A Debian epoch before ':' is refused, even though the part after it would split cleanly.
        QTest::newRow("an epoch") << "package"
                                  << "2:1.0.0-7"
                                  << ""
                                  << ""
                                  << "has an epoch";
        // A text file holding control-like fields is still refused, because the file must be a
        // package archive.
        QTest::newRow("not a package") << "text"
                                       << ""
                                       << ""
                                       << ""
                                       << "is not a Debian package";
        // Half of a real 1.0.0-7 package: the version inside is valid, but the cut archive must be
        // refused.
        QTest::newRow("cut short") << "truncated"
                                   << "1.0.0-7"
                                   << ""
                                   << ""
                                   << "is not a Debian package";
        QTest::newRow("missing file") << "missing"
                                      << ""
                                      << ""
                                      << ""
                                      << "no such file";
    }
    void identify() {
        QFETCH(QString, kind);
        QFETCH(QString, debianVersion);
        QFETCH(QString, version);
        QFETCH(QString, build);
        QFETCH(QString, logged);
        QTemporaryDir dir;
        QString file = dir.filePath(QStringLiteral("update.deb"));
        // Truncated rows first build a whole package and cut it below. The missing row leaves the
        // path pointing at update.deb, which is never written.
        if (kind == QLatin1String("package") || kind == QLatin1String("truncated")) {
            file = buildPackage(dir, QStringLiteral("corvane"), debianVersion);
            QVERIFY(!file.isEmpty());
        }
        if (kind == QLatin1String("text"))
            QVERIFY(writeFile(file, "Package: corvane\nVersion: 1.0.0-7\n"));
        if (kind == QLatin1String("truncated")) {
            QFile package(file);
            // Shrinking to half the size drops the end of the archive while keeping its start
            // intact.
            QVERIFY(package.resize(package.size() / 2));
        }

        PackageKitUpdateInstaller installer(settingsFor(QStringLiteral("/usr/bin/corvane"), QString()));
        // The expected warning is matched literally, since escape() stops its characters from
        // being read as pattern syntax.
        if (!logged.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(logged)));
        // Waits at most 30 s, because identify() reads the package through dpkg-deb.
        const std::optional<PackageIdentity> identity = testing::await(installer.identify(file), 30000);
        if (version.isEmpty()) {
            QVERIFY(!identity);
        } else {
            QVERIFY(identity);
            // The whole identity is compared, so the package name read from the control file must
            // match too.
            QCOMPARE(*identity,
                     (PackageIdentity{
                         .name = QStringLiteral("corvane"), .version = version, .buildNumber = build}));
        }
    }

    // Only the program the package installed replaces itself: a build tree's program, even one of the
    // same name, offers the download instead.
    void installsUpdatesOnlyAsTheInstalledProgram_data() {
        QTest::addColumn<QString>("installed"); // relative to a temporary root; empty: none
        QTest::addColumn<QString>("running");
        QTest::addColumn<bool>("installs");
        // The link row runs through usr/local/bin, where a link points at the installed program,
        // so the check must follow links to succeed.
        QTest::newRow("the installed program") << "usr/bin/corvane"
                                               << "usr/bin/corvane" << true;
        QTest::newRow("through a link to it") << "usr/bin/corvane"
                                              << "usr/local/bin/corvane-link" << true;
        QTest::newRow("build tree") << "usr/bin/corvane"
                                    << "build/ci/host/Dev_Corvane" << false;
        // Same file name as the installed program but in another folder, so a matching name alone
        // is not enough.
        QTest::newRow("build tree, same name") << "usr/bin/corvane"
                                               << "build/ci/host/corvane" << false;
        // The installed path names a file that is never created, so nothing can match it.
        QTest::newRow("package not installed") << "usr/bin/missing"
                                               << "build/ci/host/corvane" << false;
        QTest::newRow("no installed path") << ""
                                           << "usr/bin/corvane" << false;
    }
    void installsUpdatesOnlyAsTheInstalledProgram() {
        QFETCH(QString, installed);
        QFETCH(QString, running);
        QFETCH(bool, installs);
        QTemporaryDir root;
        // All three programs exist as executable scripts, so a false answer never comes from a
        // missing running file.
        for (const char *program : {"usr/bin/corvane", "build/ci/host/Dev_Corvane", "build/ci/host/corvane"})
            QVERIFY(writeFile(root.filePath(QLatin1String(program)), "#!/bin/sh\n", QFileDevice::ExeOwner));
        QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("usr/local/bin"))));
        // QFile::link takes the target first and the link's name second.
        QVERIFY(QFile::link(root.filePath(QStringLiteral("usr/bin/corvane")),
                            root.filePath(QStringLiteral("usr/local/bin/corvane-link"))));
        const PackageKitUpdateInstaller installer(
            settingsFor(installed.isEmpty() ? QString() : root.filePath(installed), root.filePath(running)));
        QCOMPARE(installer.installsUpdates(), installs);
    }

    // The package manager replaces a program by renaming a new file over it, often with the mtime it had
    // when built: the inode tells the new program from the old one.
    void newProgramIsToldFromTheOld() {
        QTemporaryDir dir;
        const QString program = dir.filePath(QStringLiteral("corvane"));
        QVERIFY(writeFile(program, "old"));
        // The stamp of a freshly written file must report that it exists, and a second read of the
        // unchanged file must equal the first.
        const auto before = PackageKitUpdateInstaller::stampOf(program);
        QVERIFY(before.exists);
        QCOMPARE(PackageKitUpdateInstaller::stampOf(program), before);

        // The new file is written next to the program under the name the package manager uses
        // before renaming.
        const QString next = dir.filePath(QStringLiteral("corvane.dpkg-new"));
        QVERIFY(writeFile(next, "new"));
        struct stat old {};
        QCOMPARE(::stat(QFile::encodeName(program).constData(), &old), 0);
        // The new file gets the old file's access and modification times, so only the inode can
        // tell the two apart.
        const struct utimbuf times { old.st_atime, old.st_mtime };
        QCOMPARE(::utime(QFile::encodeName(next).constData(), &times), 0);
        // Kept open, as the running program's file is, so that its inode cannot be handed out again.
        QFile keep(program);
        QVERIFY(keep.open(QIODevice::ReadOnly));
        // rename() replaces the program's path in one step, so the path names the new inode from
        // here on.
        QCOMPARE(::rename(QFile::encodeName(next).constData(), QFile::encodeName(program).constData()), 0);
        QVERIFY(PackageKitUpdateInstaller::stampOf(program).exists);
        // The stamp differs although the modification time is the same as before.
        QVERIFY(PackageKitUpdateInstaller::stampOf(program) != before);

        // After removal the stamp reports no file, rather than failing.
        QVERIFY(QFile::remove(program));
        QVERIFY(!PackageKitUpdateInstaller::stampOf(program).exists);
    }

    // The installed program is started again with this one's arguments, less the start at login, and
    // the request to take the single instance over (once), and this one ends through the event loop's
    // normal end.
    void restartStartsTheInstalledProgramAndEnds_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("given");
        // The replace argument always comes last, after whatever arguments are kept.
        QTest::newRow("no arguments") << QStringList() << "--replace";
        // Restarted from the window, the new program shows its window even when this one started hidden.
        QTest::newRow("started at login") << QStringList{autostartArgument()} << "--replace";
        QTest::newRow("another argument")
            << QStringList{QStringLiteral("--verbose")} << "--verbose --replace";
        // A program that was itself started as a restart passes on the replace argument once, not
        // twice.
        QTest::newRow("itself a restart") << QStringList{SingleInstance::replaceArgument()} << "--replace";
        // The script's $* joins its arguments with spaces, so this row checks that the argument is
        // kept and placed before the replace argument.
        QTest::newRow("argument with a space") << QStringList{QStringLiteral("a b")} << "a b --replace";
    }
    void restartStartsTheInstalledProgramAndEnds() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, given);
        QTemporaryDir dir;
        const QString record = dir.filePath(QStringLiteral("started"));
        const QString program = dir.filePath(QStringLiteral("corvane"));
        // The script writes a temporary file and renames it, so the record appears only when it is
        // complete and the wait below never reads half a line.
        QVERIFY(writeFile(
            program,
            QStringLiteral("#!/bin/sh\necho \"$*\" > '%1.tmp' && mv '%1.tmp' '%1'\n").arg(record).toUtf8(),
            QFileDevice::ExeOwner));
        // The same path is given as both the installed and the running program.
        PackageKitUpdateInstaller installer(settingsFor(program, program, arguments));
        bool restarted = false;
        // restart() is called from inside the event loop, since a successful restart must end that
        // loop.
        QTimer::singleShot(0, &installer, [&] { restarted = installer.restart(); });
        // The fallback exits with 7 after 10 s, so a hang is told apart from the normal end, which
        // returns 0.
        QTimer::singleShot(10000, &installer, [] { QCoreApplication::exit(7); });
        QCOMPARE(QCoreApplication::exec(), 0);
        QVERIFY(restarted);
        // The started script runs on its own, so its record may appear only after the loop has
        // ended.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 10000);
        QFile file(record);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // trimmed() drops the line break that echo adds.
        QCOMPARE(QString::fromUtf8(file.readAll()).trimmed(), given);
    }

    // A program that cannot be started leaves this one running.
    void failedRestartKeepsThisOneRunning() {
        QTemporaryDir dir;
        // The installed program "gone" is never created, and the running program is left empty.
        PackageKitUpdateInstaller installer(settingsFor(dir.filePath(QStringLiteral("gone")), QString()));
        bool restarted = true;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot be started")));
        QTimer::singleShot(0, &installer, [&] { restarted = installer.restart(); });
        // Here the fallback's exit code 7 is expected: a failed restart must leave the loop
        // running until the timer ends it.
        QTimer::singleShot(500, &installer, [] { QCoreApplication::exit(7); });
        QCOMPARE(QCoreApplication::exec(), 7);
        QVERIFY(!restarted);
    }
};

QTEST_GUILESS_MAIN(TestPackageKitUpdateInstaller)
#include "tst_packagekit_update_installer.moc"
