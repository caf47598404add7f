/*
 * Tests LogFile, which writes formatted, redacted log lines to a private folder with buffering,
 * size-based rotation and a tail reader. It also tests LogFileHandler, which copies Qt's messages
 * into that file while they still reach the console. RecordedConsole stands in for the client's
 * console: it installs a message handler that stores each formatted line, so a test can check the
 * console output is unchanged. It is created before LogFileHandler::start, so messages pass
 * through the file handler on to the recorder.
 */
#include "core/logging/log_categories.h"
#include "core/logging/log_file.h"
#include "planted_secrets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace corvane;
using namespace corvane::testing;

namespace {

// The console as the client formats it (host/main.cpp), recorded line by line.
class RecordedConsole {
public:
    // Clears lines left by an earlier test, sets the pattern that prefixes warnings and errors,
    // and installs a capture-less lambda. QtMessageHandler is a plain function pointer, so the
    // lambda cannot capture, hence the static list.
    RecordedConsole() {
        s_lines.clear();
        qSetMessagePattern(
            QStringLiteral("%{if-warning}warning: %{endif}%{if-critical}error: %{endif}%{message}"));
        m_previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext &context, const QString &message) {
                s_lines.append(qFormatLogMessage(type, context, message));
            });
    }
    // Restores the earlier handler and the default pattern so later tests see the usual console.
    ~RecordedConsole() {
        qInstallMessageHandler(m_previous);
        qSetMessagePattern(QString());
    }
    // Not copyable, since every copy's destructor would reinstall the saved handler again.
    RecordedConsole(const RecordedConsole &) = delete;
    RecordedConsole &operator=(const RecordedConsole &) = delete;

    QStringList lines() const { return s_lines; }

private:
    static inline QStringList s_lines;
    QtMessageHandler m_previous;
};

// A missing or unreadable file reads as empty, so content checks on it simply fail.
QByteArray contentsOf(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Sums the sizes of plain files only, which is the quantity rotation is expected to bound.
qint64 folderBytes(const QString &folder) {
    qint64 total = 0;
    for (const QFileInfo &info : QDir(folder).entryInfoList(QDir::Files))
        total += info.size();
    return total;
}

} // namespace

class TestLogFile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // One row per planted secret: the text to log, the secret that must vanish and a part that
    // must survive.
    void plantedSecretsNeverReachTheFile_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("secret");
        QTest::addColumn<QString>("kept");
        for (const PlantedSecret &planted : plantedSecrets())
            QTest::newRow(planted.name) << planted.text << planted.secret << planted.kept;
    }
    void plantedSecretsNeverReachTheFile() {
        QFETCH(QString, text);
        QFETCH(QString, secret);
        QFETCH(QString, kept);
        QTemporaryDir dir;
        // The folder lies two levels below the temporary directory and does not exist yet.
        LogFile file({.folder = dir.filePath(QStringLiteral("state/Corvane"))});
        // Registers kClientSecret so the file redacts it wherever it appears.
        file.addKnownSecret(kClientSecret);
        RecordedConsole console;
        {
            // The handler lives only within this block; start returns an empty handle when the
            // file cannot be opened.
            const auto handler = LogFileHandler::start(file);
            QVERIFY(handler);
            qCInfo(lcAuth).noquote() << text;
            qCWarning(lcHttp).noquote() << text;
        }
        file.flush();
        const QString written = QString::fromUtf8(contentsOf(file.path()));
        // Two messages give exactly two lines in the file.
        QCOMPARE(written.count(QStringLiteral("\n")), 2);
        QVERIFY2(!written.contains(secret), qPrintable(written));
        QVERIFY2(written.contains(QStringLiteral("[redacted]")), qPrintable(written));
        QVERIFY2(written.contains(kept), qPrintable(written));
        // The console is left exactly as it was.
        QCOMPARE(console.lines(), (QStringList{text, QStringLiteral("warning: ") + text}));
    }

    void lineCarriesTimeLevelAndCategory_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("level");
        QTest::newRow("debug") << int(QtDebugMsg) << QStringLiteral("debug");
        QTest::newRow("info") << int(QtInfoMsg) << QStringLiteral("info");
        QTest::newRow("warning") << int(QtWarningMsg) << QStringLiteral("warning");
        QTest::newRow("critical") << int(QtCriticalMsg) << QStringLiteral("critical");
    }
    void lineCarriesTimeLevelAndCategory() {
        QFETCH(int, type);
        QFETCH(QString, level);
        const QDateTime time(QDate(2026, 3, 1), QTime(10, 15, 30, 250), Qt::UTC);
        // The instant is passed with a one-hour offset, yet it is written in UTC with milliseconds
        // and a Z. The message's second line is indented by four spaces, and the entry ends in a
        // newline.
        QCOMPARE(
            LogFile::formatLine(time.toOffsetFromUtc(3600), QtMsgType(type), "corvane.stream",
                                QStringLiteral("Stream closed\nby the server")),
            QStringLiteral("2026-03-01T10:15:30.250Z %1 corvane.stream: Stream closed\n    by the server\n")
                .arg(level));
    }

    void folderAndFileArePrivate() {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("Corvane"));
        // Left open by something else: tightened.
        QVERIFY(QDir().mkpath(folder));
        // By Qt's permission flags, this leaves the folder readable and enterable by group and
        // others before LogFile opens it.
        QFile::setPermissions(folder, QFileDevice::Permissions(0x7755));
        LogFile file({.folder = folder});
        QVERIFY(file.open());
        QVERIFY(file.write(QtWarningMsg, "corvane.startup", QStringLiteral("hello")));
        // The mask keeps the owner, group and other bits and drops Qt's current-user bits, so
        // group and others must be left with nothing.
        QCOMPARE(QFileInfo(folder).permissions() & QFileDevice::Permissions(0x7077),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QCOMPARE(QFileInfo(file.path()).permissions() & QFileDevice::Permissions(0x7077),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    // Buffered: an ordinary line may wait, a warning takes everything before it to the disk at once.
    void warningsReachTheDiskAtOnce() {
        QTemporaryDir dir;
        // An hour-long flush interval keeps the timer from flushing during the test, so only the
        // warning can have pushed the first line to disk.
        LogFile file({.folder = dir.path(), .flushInterval = std::chrono::hours(1)});
        QVERIFY(file.open());
        QVERIFY(file.write(QtInfoMsg, "corvane.stream", QStringLiteral("first")));
        QVERIFY(!contentsOf(file.path()).contains("first"));
        QVERIFY(file.write(QtWarningMsg, "corvane.stream", QStringLiteral("second")));
        const QByteArray onDisk = contentsOf(file.path());
        QVERIFY(onDisk.contains("first") && onDisk.contains("second"));
    }

    void rotationKeepsTheTotalBounded_data() {
        QTest::addColumn<int>("files");
        QTest::newRow("two files") << 2;
        QTest::newRow("three files") << 3;
        QTest::newRow("one file") << 1;
    }
    void rotationKeepsTheTotalBounded() {
        QFETCH(int, files);
        QTemporaryDir dir;
        const qint64 maxFileBytes = 4096;
        // A thousand short lines far exceed 4096 bytes and force repeated rotation. The
        // 20000-character warning alone is larger than one file may be, yet every file must stay
        // within the limit.
        LogFile file({.folder = dir.path(), .maxFileBytes = maxFileBytes, .files = files});
        QVERIFY(file.open());
        for (int i = 0; i < 1000; ++i)
            QVERIFY(file.write(QtInfoMsg, "corvane.stream",
                               QStringLiteral("line %1 of the stream's chatter").arg(i)));
        QVERIFY(file.write(QtWarningMsg, "corvane.stream", QString(20000, QLatin1Char('x'))));
        QVERIFY(file.write(QtInfoMsg, "corvane.stream", QStringLiteral("the last line")));
        file.flush();
        const QStringList names = QDir(dir.path()).entryList(QDir::Files);
        // Exactly the configured number of files remains, including the case where only one is
        // allowed.
        QCOMPARE(names.size(), files);
        QVERIFY2(folderBytes(dir.path()) <= files * maxFileBytes,
                 qPrintable(QString::number(folderBytes(dir.path()))));
        for (const QFileInfo &info : QDir(dir.path()).entryInfoList(QDir::Files))
            QVERIFY2(info.size() <= maxFileBytes, qPrintable(info.fileName()));
        QVERIFY(contentsOf(file.path()).endsWith("corvane.stream: the last line\n"));

        // The tail reads across the rotated files, newest last, whole lines only.
        const QString tail = LogFile::tail(file.settings(), maxFileBytes + 500);
        QVERIFY(tail.endsWith(QStringLiteral("the last line\n")));
        QVERIFY(tail.size() <= maxFileBytes + 500);
        QVERIFY(tail.startsWith(QStringLiteral("20")));
    }

    // The file of an earlier run is continued, and rotated once it is full.
    void anEarlierRunsFileIsContinued() {
        QTemporaryDir dir;
        {
            // The earlier LogFile is destroyed at the end of this scope, before the second one
            // opens the same folder.
            LogFile earlier({.folder = dir.path()});
            QVERIFY(earlier.open());
            QVERIFY(earlier.write(QtInfoMsg, "corvane.startup", QStringLiteral("earlier run")));
        }
        LogFile file({.folder = dir.path()});
        QVERIFY(file.open());
        QVERIFY(file.write(QtInfoMsg, "corvane.startup", QStringLiteral("this run")));
        file.flush();
        const QByteArray text = contentsOf(file.path());
        // Both lines are present, with the earlier run's line first.
        QVERIFY(text.indexOf("earlier run") >= 0 && text.indexOf("earlier run") < text.indexOf("this run"));
    }

    // A regular file named blocker makes the folder impossible to create, whether the folder would
    // lie below it or is that file itself; an empty folder setting is unusable too.
    void unwritableFolderLeavesTheConsoleAlone_data() {
        QTest::addColumn<QString>("folder");
        QTest::newRow("below a file") << QStringLiteral("blocker/Corvane");
        QTest::newRow("a file in its place") << QStringLiteral("blocker");
        QTest::newRow("no folder") << QString();
    }
    void unwritableFolderLeavesTheConsoleAlone() {
        QFETCH(QString, folder);
        QTemporaryDir dir;
        QFile blocker(dir.filePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        LogFile file({.folder = folder.isEmpty() ? QString() : dir.filePath(folder)});
        // The recorder is installed first so that start's failure warning is captured.
        RecordedConsole console;
        const auto handler = LogFileHandler::start(file);
        QVERIFY(!handler);
        QVERIFY(!file.isOpen());
        qCInfo(lcStartup, "Corvane starts");
        qCWarning(lcStartup, "Something failed");
        const QStringList lines = console.lines();
        // One warning from start naming the folder, then the two messages unchanged.
        QCOMPARE(lines.size(), 3);
        QVERIFY2(lines.at(0).startsWith(QStringLiteral("warning: The log file cannot be written in ")) &&
                     lines.at(0).endsWith(QStringLiteral("logging to the console only")),
                 qPrintable(lines.at(0)));
        QCOMPARE(lines.mid(1), (QStringList{QStringLiteral("Corvane starts"),
                                            QStringLiteral("warning: Something failed")}));
        // A file that never opened refuses writes.
        QVERIFY(!file.write(QtWarningMsg, "corvane.startup", QStringLiteral("nowhere")));
    }

    // After the handler is gone, messages still reach the console but no longer the file.
    void handlerGoesAndTheConsoleStays() {
        QTemporaryDir dir;
        LogFile file({.folder = dir.path()});
        RecordedConsole console;
        {
            const auto handler = LogFileHandler::start(file);
            QVERIFY(handler);
            qCInfo(lcStartup, "while copied");
        }
        qCInfo(lcStartup, "after");
        file.flush();
        const QByteArray text = contentsOf(file.path());
        QVERIFY(text.contains("while copied"));
        QVERIFY(!text.contains("after"));
        QCOMPARE(console.lines(), (QStringList{QStringLiteral("while copied"), QStringLiteral("after")}));
    }

    void stateFolderFollowsXdgStateHome_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("set") << QByteArray("/var/tmp/state") << QStringLiteral("/var/tmp/state/Corvane");
        QTest::newRow("unset") << QByteArray() << QDir::homePath() + QStringLiteral("/.local/state/Corvane");
        // A relative XDG_STATE_HOME is ignored and the home-based default is used.
        QTest::newRow("relative, so ignored")
            << QByteArray("state") << QDir::homePath() + QStringLiteral("/.local/state/Corvane");
    }
    void stateFolderFollowsXdgStateHome() {
        QFETCH(QByteArray, value);
        QFETCH(QString, expected);
        // The variable is restored before comparing, because a failing QCOMPARE returns at once
        // and would leave it changed. An empty earlier value is restored as unset.
        const QByteArray before = qgetenv("XDG_STATE_HOME");
        if (value.isEmpty())
            qunsetenv("XDG_STATE_HOME");
        else
            qputenv("XDG_STATE_HOME", value);
        const QString folder = LogFile::defaultFolder();
        if (before.isEmpty())
            qunsetenv("XDG_STATE_HOME");
        else
            qputenv("XDG_STATE_HOME", before);
        QCOMPARE(folder, expected);
    }
};

QTEST_GUILESS_MAIN(TestLogFile)
#include "tst_log_file.moc"
