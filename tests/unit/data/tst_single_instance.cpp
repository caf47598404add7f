#include "host/single_instance.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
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

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_single_instance.moc"
