/*
 * Checks the host's persistent stores against real files in temporary folders. It covers the
 * QSettings-backed preferences store, the JSON file secret store, and the keychain secret store
 * that falls back to a file when no desktop keyring answers. Tests drive the stores through the
 * await helper and reopen files with fresh instances to prove that values reached disk. They read
 * permission bits with stat to check that files end at 0600 and folders at 0700. Damaged files are
 * fed through SharedPreferencesProvider, and TestMessageLog collects log output so that warnings
 * can be searched and counted.
 */
#include "await.h"
#include "core/exceptions/corvane_error.h"
#include "data/shared_preferences/shared_preferences_provider.h"
#include "host/platform/file_secret_store.h"
#include "host/platform/keychain_secret_store.h"
#include "host/platform/qsettings_key_value_store.h"
#include "in_memory_stores.h"
#include "private_bus.h"
#include "test_message_log.h"

#include <QCoroTask>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

using namespace corvane;
using namespace corvane::host;
using backend::authorization::AuthSession;

namespace {

// The permission bits of a path, or -1 when it is not there.
int modeOf(const QString &path) {
    struct stat info {};
    // Masking with 07777 keeps the permission bits plus setuid, setgid and sticky, dropping the
    // file-type bits, so results compare directly with literals such as 0600. stat follows
    // symbolic links, so a link reports its target's mode.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// Runs a test as under the loosest umask, so that only the store's own care keeps files private.
class OpenUmask {
public:
    // umask(0) returns the previous mask, which the destructor puts back; the mask is
    // process-wide, so it affects everything created while the object lives.
    OpenUmask() : m_previous(::umask(0)) {}
    ~OpenUmask() { ::umask(m_previous); }

private:
    mode_t m_previous;
};

} // namespace

class TestHostStores : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void preferencesFileKeepsValues() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("prefs.ini"));
        {
            // The block ends before reopening, so the first store and its QSettings are gone and
            // their writes are on disk before the file is read again.
            QSettingsKeyValueStore store(std::make_unique<QSettings>(path, QSettings::IniFormat));
            corvane::testing::await(store.write(QStringLiteral("user"), QStringLiteral(R"({"a":"b, c"})")));
            corvane::testing::await(store.write(QStringLiteral("isAuthorized"), true));
            corvane::testing::await(store.write(QStringLiteral("gone"), QStringLiteral("x")));
            // Writing and then removing "gone" checks that removal also reaches the file, not only
            // the in-memory state.
            corvane::testing::await(store.remove(QStringLiteral("gone")));
        }
        QSettingsKeyValueStore reopened(std::make_unique<QSettings>(path, QSettings::IniFormat));
        const QVariantMap values = reopened.readAll();
        QCOMPARE(values.value(QStringLiteral("user")).toString(), QStringLiteral(R"({"a":"b, c"})"));
        // The INI file holds text, so the boolean written above reads back as the string "true".
        QCOMPARE(values.value(QStringLiteral("isAuthorized")).toString(), QStringLiteral("true"));
        QVERIFY(!values.contains(QStringLiteral("gone")));
        corvane::testing::await(reopened.clear());
        // After clear, a brand-new store on the same path must find nothing.
        QVERIFY(QSettingsKeyValueStore(std::make_unique<QSettings>(path, QSettings::IniFormat))
                    .readAll()
                    .isEmpty());
    }

    // A preferences file QSettings cannot parse must not refuse every later write, which would keep
    // the user from ever signing in again.
    void damagedPreferencesFileIsWrittenAnew_data() {
        QTest::addColumn<QByteArray>("contents");
        // The explicit length of 17 is needed because the bytes begin with a NUL; without it
        // QByteArray would stop at the first byte.
        QTest::newRow("binary") << QByteArray("\x00\xff\xfe[General\n\x01user=\xc3\x28", 17);
        QTest::newRow("unclosed section") << QByteArray("[General\nisAuthorized=true\n");
        QTest::newRow("key cut short") << QByteArray("[General]\ngoogleAccountId=1\nisAuthori");
    }
    void damagedPreferencesFileIsWrittenAnew() {
        QFETCH(QByteArray, contents);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("prefs.ini"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(contents);
        file.close();

        corvane::testing::TestMessageLog log;
        QSettingsKeyValueStore store(std::make_unique<QSettings>(path, QSettings::IniFormat));
        // Reading first makes the store meet the damaged contents before any write is attempted.
        store.readAll();
        corvane::testing::await(store.write(QStringLiteral("user"), QStringLiteral("u")));
        corvane::testing::await(store.write(QStringLiteral("isAuthorized"), true));
        // The damage must be logged with the file's path, not silently discarded.
        QVERIFY2(log.messages().join(QLatin1Char('\n')).contains(path), "the damage went unreported");

        // A fresh store parses the rewritten file, proving that the writes replaced the damaged
        // contents.
        const QVariantMap reread =
            QSettingsKeyValueStore(std::make_unique<QSettings>(path, QSettings::IniFormat)).readAll();
        QCOMPARE(reread.value(QStringLiteral("user")).toString(), QStringLiteral("u"));
        QCOMPARE(reread.value(QStringLiteral("isAuthorized")).toString(), QStringLiteral("true"));
    }

    void secretFileIsPrivate() {
        QTemporaryDir dir;
        // The "sub" folder does not exist yet, so the store must create it before writing.
        const QString path = dir.filePath(QStringLiteral("sub/secrets.json"));
        FileSecretStore store(path);
        // Reading from a file that does not yet exist gives an empty optional rather than failing.
        QVERIFY(!corvane::testing::await(store.read(QStringLiteral("session"))));
        corvane::testing::await(store.write(QStringLiteral("session"), QStringLiteral("tok")));
        // The User flags are masked out because Qt sets them for the current user, who owns the
        // file; what remains must be exactly owner read and write, with no group or other bits.
        QCOMPARE(QFile::permissions(path) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // A second store instance reads from disk, so the value must have been persisted.
        QCOMPARE(corvane::testing::await(FileSecretStore(path).read(QStringLiteral("session"))),
                 std::optional<QString>(QStringLiteral("tok")));
        corvane::testing::await(store.remove(QStringLiteral("session")));
        QVERIFY(!corvane::testing::await(store.read(QStringLiteral("session"))));
    }

    // Another user of the computer reads nothing: folders made 0700, the files 0600, from the start.
    void filesAndFoldersArePrivate_data() {
        QTest::addColumn<bool>("secrets");
        QTest::newRow("secret store") << true;
        QTest::newRow("preferences") << false;
    }
    void filesAndFoldersArePrivate() {
        QFETCH(bool, secrets);
        // Kept alive for the whole test, so that nothing the stores create inherits restrictive
        // bits from the process umask.
        const OpenUmask open;
        QTemporaryDir dir;
        // Three nested folders that do not exist yet, so the store must create each one private,
        // the outermost "share" included.
        const QString outer = dir.filePath(QStringLiteral("share/Corvane"));
        const QString folder = outer + QStringLiteral("/Corvane");
        const QString path =
            folder + (secrets ? QStringLiteral("/secrets.json") : QStringLiteral("/Corvane.conf"));
        if (secrets) {
            FileSecretStore store(path);
            corvane::testing::await(store.write(QStringLiteral("session"), QStringLiteral("tok")));
        } else {
            QSettingsKeyValueStore store(std::make_unique<QSettings>(path, QSettings::IniFormat));
            // Private before anything is written into it.
            QCOMPARE(modeOf(path), 0600);
            corvane::testing::await(store.write(QStringLiteral("user"), QStringLiteral("mira")));
        }
        QCOMPARE(modeOf(path), 0600);
        QCOMPARE(modeOf(folder), 0700);
        QCOMPARE(modeOf(outer), 0700);
        QCOMPARE(modeOf(dir.filePath(QStringLiteral("share"))), 0700);
        // Nothing was left beside it that others could read.
        for (const QFileInfo &entry :
             QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot))
            QCOMPARE(modeOf(entry.filePath()), 0600);
    }

    // A data folder moved elsewhere and linked back keeps working, and its target is made private.
    void linkedDataFolderIsFollowed() {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("elsewhere"));
        QVERIFY(QDir().mkpath(target));
        // The target starts world-readable so the test can see the store tighten it.
        QVERIFY(::chmod(QFile::encodeName(target).constData(), 0755) == 0);
        const QString link = dir.filePath(QStringLiteral("Corvane"));
        // The store is given a path through this link; modeOf follows the link, so the checks
        // below see the target's modes.
        QVERIFY(QFile::link(target, link));
        FileSecretStore store(link + QStringLiteral("/secrets.json"));
        corvane::testing::await(store.write(QStringLiteral("session"), QStringLiteral("tok")));
        QCOMPARE(modeOf(target), 0700);
        QCOMPARE(modeOf(target + QStringLiteral("/secrets.json")), 0600);
    }

    // Files an earlier version left readable are tightened when opened.
    void existingPreferencesAreTightened() {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("Corvane"));
        const QString path = folder + QStringLiteral("/Corvane.conf");
        QVERIFY(QDir().mkpath(folder));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[General]\nuser=mira\n");
        file.close();
        // Permissions are loosened after writing, to mimic files that were left readable by
        // others.
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0644) == 0);

        QSettingsKeyValueStore store(std::make_unique<QSettings>(path, QSettings::IniFormat));
        // Tightening is checked before any read, so constructing the store alone must do it.
        QCOMPARE(modeOf(path), 0600);
        QCOMPARE(modeOf(folder), 0700);
        // Tightening must keep the existing contents readable.
        QCOMPARE(store.readAll().value(QStringLiteral("user")).toString(), QStringLiteral("mira"));
    }

    // The copy of a damaged store may still hold tokens: it goes when the session is cleared at logout.
    void damagedSecretsGoAtLogout() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("secrets.json"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A truncated JSON document that cannot be parsed.
        file.write("{\"session\":\"{\\\"access\\\":\\\"eyJ");
        file.close();

        // A shared pointer, so the test keeps access to damagedPath after handing the store to the
        // provider.
        auto store = std::make_shared<FileSecretStore>(path);
        SharedPreferencesProvider prefs(std::make_shared<corvane::testing::InMemoryKeyValueStore>(), store);
        corvane::testing::await(prefs.initialize());
        // Initializing the provider reads the secrets, which sets the damaged file aside under
        // damagedPath.
        QVERIFY(QFile::exists(store->damagedPath()));
        corvane::testing::await(
            prefs.setSession(AuthSession({.access = QStringLiteral("a"), .refresh = QStringLiteral("r")})));
        // Storing a new session is not enough to delete the set-aside copy.
        QVERIFY(QFile::exists(store->damagedPath()));

        corvane::testing::await(prefs.clearSessionInfo());
        QVERIFY(!QFile::exists(store->damagedPath()));
        // After logout a fresh store on the same path finds no session either.
        QVERIFY(!corvane::testing::await(FileSecretStore(path).read(QStringLiteral("session"))));
    }

    // Tokens on disk are weaker than in a keyring: the switch is a warning with its reason, said once.
    void keyringFallbackIsAWarningOnce() {
        const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        // With no session bus address the keyring cannot be reached, so every operation must take
        // the file fallback.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        const auto restore = qScopeGuard([bus] {
            // The address is restored only if one was set; an unset variable stays unset.
            if (!bus.isEmpty())
                qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
        });
        QTemporaryDir dir;
        auto fallback = std::make_shared<FileSecretStore>(dir.filePath(QStringLiteral("secrets.json")));
        KeychainSecretStore store(QStringLiteral("tst_host_stores"), fallback);

        corvane::testing::TestMessageLog log;
        // The expected warning must name the keyring and the missing variable; QTest fails the
        // test if no matching message is emitted.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                               "not in the desktop keyring.*DBUS_SESSION_BUS_ADDRESS")));
        corvane::testing::await(store.write(QStringLiteral("session"), QStringLiteral("tok")));
        // The value written through the fallback must read back intact.
        QCOMPARE(corvane::testing::await(store.read(QStringLiteral("session"))),
                 std::optional<QString>(QStringLiteral("tok")));
        corvane::testing::await(store.remove(QStringLiteral("session")));
        QVERIFY(store.usesFallback());

        const QStringList warnings = log.messages().filter(QStringLiteral("not in the desktop keyring"));
        // Three operations ran on the fallback, yet the warning appears exactly once.
        QCOMPARE(warnings.size(), 1);
        QVERIFY2(warnings.first().contains(QLatin1String("DBUS_SESSION_BUS_ADDRESS")),
                 qPrintable(warnings.first()));
    }

    // The keyring is asked at start-up, before anything needs a secret, and what asks meanwhile waits
    // for that one answer. On a bus of the test's own, where no keyring answers.
    void keyringAskedAheadAnswersEveryoneWaiting() {
        // The private bus needs the dbus-daemon program; without it the test is skipped rather
        // than failed.
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            QSKIP("dbus-daemon is not installed");
        corvane::testing::PrivateBus privateBus;
        QString error;
        QVERIFY2(privateBus.start(&error), qPrintable(error));
        const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        // The store sees only the test's bus, where no keyring service is registered.
        qputenv("DBUS_SESSION_BUS_ADDRESS", privateBus.address().toUtf8());
        const auto restore = qScopeGuard([bus] {
            if (bus.isEmpty())
                qunsetenv("DBUS_SESSION_BUS_ADDRESS");
            else
                qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
        });

        QTemporaryDir dir;
        auto fallback = std::make_shared<FileSecretStore>(dir.filePath(QStringLiteral("secrets.json")));
        // The secret is seeded in the fallback before the keychain store exists, so the reads can
        // succeed only through the fallback.
        corvane::testing::await(fallback->write(QStringLiteral("session"), QStringLiteral("tok")));
        KeychainSecretStore store(QStringLiteral("tst_host_stores"), fallback);
        corvane::testing::TestMessageLog log;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("not in the desktop keyring")));

        store.startProbe();
        // The answer comes over the bus, later.
        QVERIFY(!store.usesFallback());
        // Both reads are issued before the probe answers; each must wait for that single answer
        // and then read from the fallback.
        auto first = store.read(QStringLiteral("session"));
        auto second = store.read(QStringLiteral("session"));
        const std::optional<QString> stored(QStringLiteral("tok"));
        QCOMPARE(corvane::testing::await(std::move(first)), stored);
        QCOMPARE(corvane::testing::await(std::move(second)), stored);
        QVERIFY(store.usesFallback());
        // Two waiting reads and one probe still produce exactly one warning.
        QCOMPARE(log.messages().filter(QStringLiteral("not in the desktop keyring")).size(), 1);
    }

    // A damaged file must not lock the user out: it is set aside, read as empty, and the next sign-in
    // writes a good store.
    void damagedSecretFileIsSetAsideAndReadAsEmpty_data() {
        QTest::addColumn<QByteArray>("contents");
        QTest::newRow("cut off") << QByteArray("{\"session\":\"{\\\"access\\\":\\\"eyJ");
        QTest::newRow("a list") << QByteArray("[\"session\"]");
        // The explicit length of 12 keeps the leading NUL byte and the rest of the contents.
        QTest::newRow("binary") << QByteArray("\x00\xff\xfe garbage", 12);
        // An empty file counts as damaged too.
        QTest::newRow("empty file") << QByteArray();
    }
    void damagedSecretFileIsSetAsideAndReadAsEmpty() {
        QFETCH(QByteArray, contents);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("secrets.json"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(contents);
        file.close();

        corvane::testing::TestMessageLog log;
        auto store = std::make_shared<FileSecretStore>(path);
        SharedPreferencesProvider prefs(std::make_shared<corvane::testing::InMemoryKeyValueStore>(), store);
        corvane::testing::await(prefs.initialize());
        // After setting the damaged file aside, the provider reports no session instead of
        // failing.
        QVERIFY(!prefs.getSession());
        const QString warnings = log.messages().join(QLatin1Char('\n'));
        // The warning must name both the damaged file and the path it was moved to.
        QVERIFY2(warnings.contains(path) && warnings.contains(store->damagedPath()), qPrintable(warnings));

        QFile aside(store->damagedPath());
        QVERIFY(aside.open(QIODevice::ReadOnly));
        // The set-aside copy keeps the original bytes unchanged.
        QCOMPARE(aside.readAll(), contents);
        // The damaged file is moved, not copied, so the original path is free for the next write.
        QVERIFY(!QFile::exists(path));

        corvane::testing::await(
            prefs.setSession(AuthSession({.access = QStringLiteral("a"), .refresh = QStringLiteral("r")})));
        // The next sign-in writes a readable store, holding the session as compact JSON with its
        // access and refresh tokens.
        QCOMPARE(corvane::testing::await(FileSecretStore(path).read(QStringLiteral("session"))),
                 std::optional<QString>(QStringLiteral(R"({"access":"a","refresh":"r"})")));
    }
};

// Runs the test class under a non-GUI application object, which the event-driven awaits and D-Bus
// use need.
QTEST_GUILESS_MAIN(TestHostStores)
#include "tst_host_stores.moc"
