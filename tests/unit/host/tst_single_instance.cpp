#include "host/single_instance.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <sys/stat.h>

using namespace corvane::host;

namespace {

int modeOf(const QString &path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char *name, const QByteArray &value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)) {
        m_old = qgetenv(name);
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~ScopedEnv() {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

constexpr char kHoldArgument[] = "--hold-instance";

// The running client of the take-over tests, in a process of its own: it claims the instance of a data
// folder, notes each request to come to the front, and ends normally after `holdMs`.
int holdInstance(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    SingleInstance instance(QFile::decodeName(argv[2]));
    if (!instance.claim())
        return 2;
    QObject::connect(&instance, &SingleInstance::activationRequested, [] {
        std::fputs("activated\n", stdout);
        std::fflush(stdout);
    });
    std::fputs("claimed\n", stdout);
    std::fflush(stdout);
    QTimer::singleShot(QByteArray(argv[3]).toInt(), &app, &QCoreApplication::quit);
    return app.exec();
}

} // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The socket never lives where another user could have made it first: the private runtime folder
    // of the session, else a private folder of the data folder.
    void socketLivesInAPrivateFolder_data() {
        QTest::addColumn<QString>("runtimeMode"); // "none", or the mode of a runtime folder to offer
        QTest::addColumn<bool>("runtimeUsed");
        QTest::newRow("no runtime folder") << QStringLiteral("none") << false;
        QTest::newRow("private runtime folder") << QStringLiteral("0700") << true;
        QTest::newRow("runtime folder others may enter") << QStringLiteral("0755") << false;
        QTest::newRow("runtime folder others may write") << QStringLiteral("1777") << false;
        QTest::newRow("runtime folder of another user") << QStringLiteral("0700 nobody") << false;
    }
    void socketLivesInAPrivateFolder() {
        QFETCH(QString, runtimeMode);
        QFETCH(bool, runtimeUsed);
        QTemporaryDir home;
        const QString data = home.filePath(QStringLiteral("data/Corvane/Corvane"));
        const QString runtime = home.filePath(QStringLiteral("runtime"));
        QByteArray runtimeEnv;
        if (runtimeMode != QLatin1String("none")) {
            QVERIFY(QDir().mkpath(runtime));
            const QStringList words = runtimeMode.split(QLatin1Char(' '));
            QVERIFY(::chmod(QFile::encodeName(runtime).constData(),
                            mode_t(words.first().toUInt(nullptr, 8))) == 0);
            if (words.size() > 1) {
                if (::geteuid() != 0)
                    QSKIP("Needs root to give the folder to another user");
                QVERIFY(::chown(QFile::encodeName(runtime).constData(), 65534, 65534) == 0);
            }
            runtimeEnv = QFile::encodeName(runtime);
        }
        const ScopedEnv env("XDG_RUNTIME_DIR", runtimeEnv);

        SingleInstance first(data);
        QVERIFY(first.claim());
        const QString folder = QFileInfo(first.serverName()).absolutePath();
        QCOMPARE(folder, runtimeUsed ? runtime : data + QStringLiteral("/run"));
        QCOMPARE(modeOf(folder) & 0777, 0700);
        QCOMPARE(modeOf(data), 0700);
        QVERIFY(QFileInfo(first.serverName()).exists());
        QVERIFY(!first.serverName().startsWith(QDir::tempPath() + QStringLiteral("/corvane-")));

        // A later start of the same store finds it there and hands over.
        QSignalSpy activated(&first, &SingleInstance::activationRequested);
        SingleInstance second(data);
        QVERIFY(!second.claim());
        QVERIFY(activated.wait(5000));
    }

    // A socket found where the running instance should listen, but owned by someone else, is never
    // talked to: this start goes on without single instance.
    void foreignSocketIsNotTrusted() {
        if (::geteuid() != 0)
            QSKIP("Needs root to give the socket to another user");
        QTemporaryDir home;
        const QString data = home.filePath(QStringLiteral("data"));
        const ScopedEnv env("XDG_RUNTIME_DIR", QByteArray());
        SingleInstance first(data);
        QVERIFY(first.claim());
        QSignalSpy activated(&first, &SingleInstance::activationRequested);
        QVERIFY(::lchown(QFile::encodeName(first.serverName()).constData(), 65534, 65534) == 0);

        SingleInstance second(data);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("belongs to another user")));
        QVERIFY(second.claim());
        QTest::qWait(200);
        QCOMPARE(activated.count(), 0);
    }

    // An update starts the new program while the old one runs. Given the replace argument, the new one
    // waits for the old one to end and then is the instance; without it, or when the old one does not
    // end in time, it asks the old one to come to the front and leaves.
    void replacingStartTakesOver_data() {
        QTest::addColumn<int>("holdMs");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("waitMs"); // -1: the wait the arguments ask for
        QTest::addColumn<bool>("claimed");
        QTest::newRow("plain start") << 5000 << QStringList() << -1 << false;
        QTest::newRow("replacing start, the old one ends")
            << 1500 << QStringList{QStringLiteral("--start-at-login"), SingleInstance::replaceArgument()}
            << -1 << true;
        QTest::newRow("replacing start, the old one stays") << 10000 << QStringList() << 800 << false;
    }
    void replacingStartTakesOver() {
        QFETCH(int, holdMs);
        QFETCH(QStringList, arguments);
        QFETCH(int, waitMs);
        QFETCH(bool, claimed);
        QTemporaryDir home;
        const QString data = home.filePath(QStringLiteral("data"));
        const ScopedEnv env("XDG_RUNTIME_DIR", QByteArray());
        QProcess old;
        old.start(QCoreApplication::applicationFilePath(),
                  {QLatin1String(kHoldArgument), data, QString::number(holdMs)});
        QVERIFY(old.waitForReadyRead(10000));
        QCOMPARE(old.readLine(), QByteArray("claimed\n"));

        const auto wait =
            waitMs < 0 ? SingleInstance::lockWaitFor(arguments) : std::chrono::milliseconds(waitMs);
        QElapsedTimer elapsed;
        elapsed.start();
        SingleInstance next(data);
        QCOMPARE(next.claim(wait), claimed);
        if (claimed) {
            // It had to wait for the old one, which ended on its own, never asked to show itself.
            QVERIFY(elapsed.elapsed() >= holdMs - 500);
            QVERIFY(old.waitForFinished(5000));
            QCOMPARE(old.exitCode(), 0);
            QCOMPARE(old.readAll(), QByteArray());
            // And it is the instance now: later starts reach it.
            QSignalSpy activated(&next, &SingleInstance::activationRequested);
            SingleInstance later(data);
            QVERIFY(!later.claim());
            QVERIFY(activated.wait(5000));
        } else {
            QVERIFY(elapsed.elapsed() < holdMs);
            QVERIFY(old.canReadLine() || old.waitForReadyRead(5000));
            QCOMPARE(old.readLine(), QByteArray("activated\n"));
            old.kill();
            old.waitForFinished(5000);
        }
    }

    // The same for a lock another user placed in the data folder.
    void foreignLockIsNotTrusted() {
        if (::geteuid() != 0)
            QSKIP("Needs root to give the lock to another user");
        QTemporaryDir home;
        const QString data = home.filePath(QStringLiteral("data"));
        QVERIFY(QDir().mkpath(data));
        const QString lock = data + QStringLiteral("/instance.lock");
        QFile file(lock);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("1\n");
        file.close();
        QVERIFY(::chown(QFile::encodeName(lock).constData(), 65534, 65534) == 0);

        SingleInstance instance(data);
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("instance lock .* another user")));
        QVERIFY(instance.claim());
    }
};

int main(int argc, char *argv[]) {
    if (argc == 4 && qstrcmp(argv[1], kHoldArgument) == 0)
        return holdInstance(argc, argv);
    QCoreApplication app(argc, argv);
    TestSingleInstance test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_single_instance.moc"
