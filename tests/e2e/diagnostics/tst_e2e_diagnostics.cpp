// Runs the real Dev_Corvane with --diagnostics, alone and beside a running client of the same home.
#include "e2e_stack.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTest>

using namespace corvane::e2e;

namespace {

// Short and plain: only its value being known keeps it out of the files.
const QByteArray kClientSecret = "tomato-harbour-42";
// The test requires these headings to appear in exactly this order, each on a line of its own with
// a newline before and after it.
const QStringList kSections{QStringLiteral("== Client =="),     QStringLiteral("== System =="),
                            QStringLiteral("== Network =="),    QStringLiteral("== Configuration =="),
                            QStringLiteral("== Connection =="), QStringLiteral("== Recent log ==")};

// A file that cannot be opened reads as empty, so a log that does not exist yet simply fails the
// search instead of erroring.
QByteArray contentsOf(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Polls every 200 ms, and QTest::qWait keeps the event loop running meanwhile; the last check
// after the deadline still counts text that arrived during the final wait.
bool waitForFileContaining(const QString &path, const QByteArray &needle, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        if (contentsOf(path).contains(needle))
            return true;
        QTest::qWait(200);
    }
    return contentsOf(path).contains(needle);
}

} // namespace

class TestE2EDiagnostics : public QObject {
    Q_OBJECT

    Devstack m_devstack;

    // Adds a client secret on top of the devstack's configuration, so that the later checks have a
    // known value to look for in every output and file.
    bool writeConfig(const ClientHome &home) {
        QJsonObject config = m_devstack.clientConfig();
        config.insert(QStringLiteral("identityClientSecret"), QString::fromUtf8(kClientSecret));
        return home.writeConfig(config);
    }

private Q_SLOTS:
    // One devstack serves every test of the case; if it fails to start, the whole case stops and
    // reports the error.
    void initTestCase() {
        QString error;
        QVERIFY2(m_devstack.start(QStringLiteral(CORVANE_DEVSTACK_BINARY), &error), qPrintable(error));
    }

    void cleanupTestCase() { m_devstack.stopAll(); }

    void writesBesideARunningClientWithoutDisturbingIt() {
        ClientHome home;
        QVERIFY(writeConfig(home));
        QProcess client;
        client.setProcessEnvironment(home.environment());
        client.setProcessChannelMode(QProcess::MergedChannels);
        client.start(QStringLiteral(CORVANE_CLIENT_BINARY), {});
        QVERIFY(client.waitForStarted(10000));
        QByteArray output;
        QVERIFY2(waitForOutput(client, output, "Page stack replaced by SignInRoute", 30000),
                 output.constData());

        // The running client's log file: private, with time stamps and levels.
        QVERIFY2(waitForFileContaining(home.logFile(), "info corvane.startup: Corvane ", 15000),
                 contentsOf(home.logFile()).constData());
        // The mask 0x7077 keeps the owner, group and other bits of Qt's permission flags and drops
        // the separate "user" bits, so the comparison means only the owner may read and write.
        QCOMPARE(QFileInfo(home.logFile()).permissions() & QFileDevice::Permissions(0x7077),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // The log's folder must likewise be open to its owner alone, including the execute bit
        // that lets the owner list it.
        QCOMPARE(QFileInfo(QFileInfo(home.logFile()).path()).permissions() & QFileDevice::Permissions(0x7077),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // The console keeps its own format: no time stamp, no level word before an ordinary line.
        QVERIFY2(output.contains("\nCorvane ") || output.startsWith("Corvane "), output.constData());
        QVERIFY(!output.contains("info corvane.startup"));
        // A snapshot of the log taken before the command runs, so that afterwards it can be
        // checked that lines were only added after it.
        const QByteArray logBefore = contentsOf(home.logFile());

        // The file name contains a space and a subfolder; the folder is created first, so this
        // test only exercises a valid path.
        const QString path = home.path(QStringLiteral("help desk/diagnostics.txt"));
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        const ToolRun run = runTool(QStringLiteral(CORVANE_CLIENT_BINARY),
                                    {QStringLiteral("--diagnostics"), path}, 30000, home.environment());
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.output.contains("Diagnostics written to"), run.output.constData());

        const QByteArray written = contentsOf(path);
        // Starting at -1 means a missing first heading (indexOf gives -1) fails too. Each later
        // heading must be found strictly after the one before it.
        qsizetype last = -1;
        for (const QString &section : kSections) {
            const qsizetype at = written.indexOf(QByteArray("\n" + section.toUtf8() + "\n"));
            QVERIFY2(at > last, written.constData());
            last = at;
        }
        // The setting is reported only as set, together with where it came from, while the next
        // check makes sure the secret's value itself is absent.
        QVERIFY2(written.contains("identityClientSecret: (set) (from the user's file "), written.constData());
        QVERIFY2(!written.contains(kClientSecret), written.constData());
        QVERIFY2(written.contains("Version: 1.0.0 (build "), written.constData());
        QVERIFY2(written.contains("Display platform: offscreen"), written.constData());
        // The running client's recent log, read from its file.
        QVERIFY2(written.contains("info corvane.startup: Corvane "), written.constData());
        QCOMPARE(QFileInfo(path).permissions() & QFileDevice::Permissions(0x7077),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);

        // The client runs on, still the one instance, its log file untouched by the command.
        QTest::qWait(500);
        QCOMPARE(client.state(), QProcess::Running);
        // The client's log must still begin with the snapshot, so the diagnostics command did not
        // rewrite or truncate it.
        QVERIFY(contentsOf(home.logFile()).startsWith(logBefore));
        // A plain second start with no arguments exits 0 while the first client keeps running,
        // which is the handover to the running instance.
        const ToolRun second = runTool(QStringLiteral(CORVANE_CLIENT_BINARY), {}, 30000, home.environment());
        QCOMPARE(second.exitCode, 0);
        QCOMPARE(client.state(), QProcess::Running);
        output += client.readAll();
        stop(client);
        output += client.readAll();
        // The running client printed its version line only once across its whole run, including
        // the second start.
        QCOMPARE(output.count("Corvane 1.0.0 ("), 1);
        QVERIFY(!output.contains(kClientSecret));
        QVERIFY(!contentsOf(home.logFile()).contains(kClientSecret));
    }

    // From a remote shell: no display at all, and no client running.
    void writesWithoutADisplay() {
        ClientHome home;
        QVERIFY(writeConfig(home));
        QProcessEnvironment environment = home.environment();
        // With every display variable removed, the client must still report the offscreen
        // platform.
        for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            environment.remove(QString::fromLatin1(name));
        const QString path = home.path(QStringLiteral("diagnostics.txt"));
        const ToolRun run = runTool(QStringLiteral(CORVANE_CLIENT_BINARY),
                                    {QStringLiteral("--diagnostics"), path}, 30000, environment);
        QVERIFY2(run.exitCode == 0, run.output.constData());
        const QByteArray written = contentsOf(path);
        QVERIFY2(written.contains("Display platform: offscreen"), written.constData());
        QVERIFY2(written.contains("Status: not known here"), written.constData());
        // Writing diagnostics alone creates no log file when no client has run in this home.
        QVERIFY(!QFile::exists(home.logFile()));
    }

    void badArgumentsFailWithAMessage_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("message");
        // An unwritable destination exits with code 1, and a missing file name exits with code 2.
        QTest::newRow("folder missing")
            << QStringList{QStringLiteral("--diagnostics"), QStringLiteral("no such folder/diagnostics.txt")}
            << 1 << QByteArray("Corvane cannot write the diagnostics: ");
        QTest::newRow("no file") << QStringList{QStringLiteral("--diagnostics")} << 2
                                 << QByteArray("--diagnostics needs the name of the file to write");
    }
    void badArgumentsFailWithAMessage() {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, message);
        ClientHome home;
        QVERIFY(writeConfig(home));
        // Any argument containing a slash is moved inside the temporary home, so "no such folder"
        // is missing there and not somewhere else on the machine.
        for (QString &argument : arguments) {
            if (argument.contains(QLatin1Char('/')))
                argument = home.path(argument);
        }
        QProcess command;
        command.setProcessEnvironment(home.environment());
        command.start(QStringLiteral(CORVANE_CLIENT_BINARY), arguments);
        QVERIFY(command.waitForFinished(30000));
        const QByteArray errors = command.readAllStandardError();
        QCOMPARE(command.exitCode(), exitCode);
        QVERIFY2(errors.contains(message), errors.constData());
        // Nothing was started: no log file, no window's lines.
        QVERIFY(!QFile::exists(home.logFile()));
        // Standard output must contain no "starts" line, a further sign that the client itself
        // never started.
        QVERIFY(!command.readAllStandardOutput().contains("starts"));
    }
};

// Runs the tests under a QCoreApplication, with no GUI application object.
QTEST_GUILESS_MAIN(TestE2EDiagnostics)
#include "tst_e2e_diagnostics.moc"
