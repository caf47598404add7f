#include "e2e_sign_in.h"
#include "e2e_stack.h"

#include <QCryptographicHash>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

using namespace corvane::e2e;

namespace {

constexpr int kStartMs = 30000;

struct PathFacts {
    int mode = -1;
    uid_t owner = 0;
};

PathFacts factsOf(const QString &path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return {int(info.st_mode & 07777), info.st_uid};
}

// A throwaway second account of this computer, removed again however the test ends.
class OtherUser {
public:
    explicit OtherUser(QString name) : m_name(std::move(name)) {}
    ~OtherUser() { remove(); }
    OtherUser(const OtherUser &) = delete;
    OtherUser &operator=(const OtherUser &) = delete;

    bool create(QString *error) {
        QProcess useradd;
        useradd.setProcessChannelMode(QProcess::MergedChannels);
        useradd.start(QStringLiteral("useradd"), {QStringLiteral("-M"), QStringLiteral("-s"),
                                                  QStringLiteral("/usr/sbin/nologin"), m_name});
        if (!useradd.waitForFinished(30000) || useradd.exitCode() != 0) {
            *error = QStringLiteral("useradd %1 failed: %2")
                         .arg(m_name, QString::fromLocal8Bit(useradd.readAll()));
            return false;
        }
        m_created = true;
        return true;
    }
    void remove() {
        if (!m_created)
            return;
        QProcess::execute(QStringLiteral("userdel"), {m_name});
        m_created = false;
    }

    // Runs a command as this user; its exit code (-1 when it could not run).
    int run(const QStringList &command) const {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral("runuser"),
                      QStringList{QStringLiteral("-u"), m_name, QStringLiteral("--")} + command);
        if (!process.waitForFinished(20000))
            return -1;
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    uid_t uid() const {
        QProcess id;
        id.start(QStringLiteral("id"), {QStringLiteral("-u"), m_name});
        id.waitForFinished(10000);
        return uid_t(id.readAll().trimmed().toUInt());
    }

private:
    QString m_name;
    bool m_created = false;
};

bool writeFile(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace

class TestE2ELocalFiles : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        if (::geteuid() != 0)
            QSKIP("Needs root, to add a second account of this computer for the test");
        if (QStandardPaths::findExecutable(QStringLiteral("useradd")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("runuser")).isEmpty())
            QSKIP("Needs useradd and runuser, to add a second account of this computer for the test");
        m_other = std::make_unique<OtherUser>(QStringLiteral("cvlf%1").arg(::getpid()));
        QString error;
        QVERIFY2(m_other->create(&error), qPrintable(error));
        QVERIFY2(m_devstack.start(QStringLiteral(CORVANE_DEVSTACK_BINARY), &error), qPrintable(error));
    }

    void cleanupTestCase() {
        m_devstack.stopAll();
        m_other.reset();
    }

    // Another user of the computer reads none of the client's files, and cannot take the instance socket
    // first, even where the home folders are open to everyone for reading.
    void anotherUserGetsNothing() {
        ClientHome home;
        QVERIFY(home.isValid());
        // As a home folder usually is: others may enter and list it.
        for (const QString &folder :
             {home.path(QString()), home.configDir(), home.dataDir(), home.path(QStringLiteral("cache"))}) {
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
        }
        QVERIFY(home.writeConfig(m_devstack.clientConfig()));
        // A secret an earlier client left in the plain preferences, readable by all: the client moves it
        // to its secret store at start, which writes both files.
        const QString preferences = home.configDir() + QStringLiteral("/Corvane/Corvane.conf");
        QVERIFY(writeFile(preferences, "[General]\nsession=left-in-the-plain-file\nuser=mira\n"));
        QVERIFY(::chmod(QFile::encodeName(preferences).constData(), 0644) == 0);

        // Where the instance socket used to live: a name anyone could work out and create first.
        const QString dataFolder = home.dataDir() + QStringLiteral("/Corvane/Corvane");
        const QString oldSocket =
            QDir::tempPath() + QStringLiteral("/corvane-") +
            QString::fromLatin1(
                QCryptographicHash::hash(QDir(dataFolder).absolutePath().toUtf8(), QCryptographicHash::Sha256)
                    .toHex()
                    .left(24));
        QVERIFY(m_other->run({QStringLiteral("touch"), oldSocket}) == 0);
        const auto removePlanted = qScopeGuard([oldSocket] { QFile::remove(oldSocket); });

        QProcess client;
        QByteArray output;
        const auto stopped = qScopeGuard([&client] { stop(client); });
        start(client, home);
        QVERIFY2(waitForOutput(client, output, kSignInPage, kStartMs), output.constData());

        const QString secrets = dataFolder + QStringLiteral("/secrets.json");
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(secrets), 5000);
        QVERIFY(home.secrets().value(QStringLiteral("session")).toString() ==
                QLatin1String("left-in-the-plain-file"));

        // The files and folders are the user's alone.
        QCOMPARE(factsOf(dataFolder).mode, 0700);
        QCOMPARE(factsOf(secrets).mode, 0600);
        QTRY_VERIFY_WITH_TIMEOUT(!home.preferencesText().contains("session="), 5000);
        QCOMPARE(factsOf(preferences).mode, 0600);
        QCOMPARE(factsOf(QFileInfo(preferences).path()).mode, 0700);

        // What the other user tries, as that user.
        QVERIFY2(m_other->run({QStringLiteral("ls"), dataFolder}) != 0, "the data folder can be listed");
        QVERIFY2(m_other->run({QStringLiteral("cat"), secrets}) != 0, "the secrets file can be read");
        QVERIFY2(m_other->run({QStringLiteral("cat"), preferences}) != 0, "the preferences file can be read");
        QVERIFY2(m_other->run({QStringLiteral("ls"), QFileInfo(preferences).path()}) != 0,
                 "the preferences folder can be listed");

        // The socket is in a folder of the user's that nobody else may write into; the name planted in
        // the shared temporary folder is left alone, still the other user's.
        const QString runFolder = dataFolder + QStringLiteral("/run");
        const QStringList sockets = QDir(runFolder).entryList({QStringLiteral("corvane-*")}, QDir::System);
        QCOMPARE(sockets.size(), 1);
        QCOMPARE(factsOf(runFolder).mode, 0700);
        QCOMPARE(factsOf(runFolder + QLatin1Char('/') + sockets.first()).owner, ::geteuid());
        QVERIFY2(m_other->run({QStringLiteral("touch"), runFolder + QStringLiteral("/corvane-planted")}) != 0,
                 "the other user can write into the socket's folder");
        QCOMPARE(factsOf(oldSocket).owner, m_other->uid());

        // Single instance still works: a second start hands over to the first and leaves.
        QProcess second;
        QByteArray secondOutput;
        const auto secondStopped = qScopeGuard([&second] { stop(second); });
        start(second, home);
        QVERIFY(second.waitForFinished(15000));
        secondOutput += second.readAll();
        QCOMPARE(second.exitCode(), 0);
        QVERIFY2(secondOutput.contains("Corvane is already running: its window is brought to the front"),
                 secondOutput.constData());
        QVERIFY2(waitForOutput(client, output, "this window is brought to the front", 5000),
                 output.constData());
    }

private:
    void start(QProcess &client, const ClientHome &home) {
        QProcessEnvironment env = home.environment();
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        client.setProcessEnvironment(env);
        client.setProcessChannelMode(QProcess::MergedChannels);
        client.start(QStringLiteral(CORVANE_CLIENT_BINARY), {});
        QVERIFY(client.waitForStarted(10000));
    }

    Devstack m_devstack;
    std::unique_ptr<OtherUser> m_other;
};

QTEST_GUILESS_MAIN(TestE2ELocalFiles)
#include "tst_e2e_local_files.moc"
