/*
 * Tests the two host stores against real files in a temporary folder: the QSettings-backed
 * key-value store and the file-backed secret store. Each test writes through one store object,
 * then builds a fresh object on the same path, so every value checked is read back from disk
 * rather than from memory. The damaged-file cases first write raw bytes to the path, capture log
 * output with TestMessageLog, and check both that the damage is reported with the file's path and
 * that later writes still land. The secret-store recovery case goes through
 * SharedPreferencesProvider, so initialize() and setSession() drive the store.
 */
#include "await.h"
#include "core/exceptions/corvane_error.h"
#include "data/shared_preferences/shared_preferences_provider.h"
#include "host/platform/file_secret_store.h"
#include "host/platform/qsettings_key_value_store.h"
#include "in_memory_stores.h"
#include "test_message_log.h"

#include <QCoroTask>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace corvane;
using namespace corvane::host;
using backend::authorization::AuthSession;

class TestHostStores : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The inner block destroys the first store before the reopen, so the reopened store can only
    // see what reached the file. The stored user value holds a comma, which INI values treat
    // specially, and the bool true comes back as the string "true" because the INI format keeps no
    // value types.
    void preferencesFileKeepsValues() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("prefs.ini"));
        {
            QSettingsKeyValueStore store(std::make_unique<QSettings>(path, QSettings::IniFormat));
            corvane::testing::await(store.write(QStringLiteral("user"), QStringLiteral(R"({"a":"b, c"})")));
            corvane::testing::await(store.write(QStringLiteral("isAuthorized"), true));
            corvane::testing::await(store.write(QStringLiteral("gone"), QStringLiteral("x")));
            // Writing "gone" and then removing it checks that a removed key is also absent after
            // reopening, not just hidden in this object.
            corvane::testing::await(store.remove(QStringLiteral("gone")));
        }
        QSettingsKeyValueStore reopened(std::make_unique<QSettings>(path, QSettings::IniFormat));
        const QVariantMap values = reopened.readAll();
        QCOMPARE(values.value(QStringLiteral("user")).toString(), QStringLiteral(R"({"a":"b, c"})"));
        QCOMPARE(values.value(QStringLiteral("isAuthorized")).toString(), QStringLiteral("true"));
        QVERIFY(!values.contains(QStringLiteral("gone")));
        // clear() is checked through a third, fresh store, so the emptiness comes from the file
        // itself.
        corvane::testing::await(reopened.clear());
        QVERIFY(QSettingsKeyValueStore(std::make_unique<QSettings>(path, QSettings::IniFormat))
                    .readAll()
                    .isEmpty());
    }

    // A preferences file QSettings cannot parse must not refuse every later write, which would keep
    // the user from ever signing in again.
    void damagedPreferencesFileIsWrittenAnew_data() {
        QTest::addColumn<QByteArray>("contents");
        // The rows are bytes that are not text, a section header with no closing bracket, and a
        // file that ends in the middle of a key.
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

        // The log is created before the store, so it captures messages from construction through
        // the writes.
        corvane::testing::TestMessageLog log;
        QSettingsKeyValueStore store(std::make_unique<QSettings>(path, QSettings::IniFormat));
        // readAll() runs before the writes, so the writes follow a read of the damaged file.
        store.readAll();
        corvane::testing::await(store.write(QStringLiteral("user"), QStringLiteral("u")));
        corvane::testing::await(store.write(QStringLiteral("isAuthorized"), true));
        // The damage counts as reported only if some logged line names the file's path.
        QVERIFY2(log.messages().join(QLatin1Char('\n')).contains(path), "the damage went unreported");

        const QVariantMap reread =
            QSettingsKeyValueStore(std::make_unique<QSettings>(path, QSettings::IniFormat)).readAll();
        QCOMPARE(reread.value(QStringLiteral("user")).toString(), QStringLiteral("u"));
        QCOMPARE(reread.value(QStringLiteral("isAuthorized")).toString(), QStringLiteral("true"));
    }

    void secretFileIsPrivate() {
        QTemporaryDir dir;
        // The path sits in a subfolder that does not exist yet, so the first write must create it;
        // reading before any write yields an empty optional.
        const QString path = dir.filePath(QStringLiteral("sub/secrets.json"));
        FileSecretStore store(path);
        QVERIFY(!corvane::testing::await(store.read(QStringLiteral("session"))));
        corvane::testing::await(store.write(QStringLiteral("session"), QStringLiteral("tok")));
        // Once the user bits are masked out, the rest must be exactly owner read and write, so no
        // group, other or execute bit may be set on the file.
        QCOMPARE(QFile::permissions(path) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // A second FileSecretStore on the same path shows that the token was read from the file.
        QCOMPARE(corvane::testing::await(FileSecretStore(path).read(QStringLiteral("session"))),
                 std::optional<QString>(QStringLiteral("tok")));
        corvane::testing::await(store.remove(QStringLiteral("session")));
        QVERIFY(!corvane::testing::await(store.read(QStringLiteral("session"))));
    }

    // A damaged file must not lock the user out: it is set aside, read as empty, and the next sign-in
    // writes a good store.
    void damagedSecretFileIsSetAsideAndReadAsEmpty_data() {
        QTest::addColumn<QByteArray>("contents");
        // Each row must count as damage: truncated JSON, valid JSON that is an array, bytes that
        // are not text, and an empty file.
        QTest::newRow("cut off") << QByteArray("{\"session\":\"{\\\"access\\\":\\\"eyJ");
        QTest::newRow("a list") << QByteArray("[\"session\"]");
        QTest::newRow("binary") << QByteArray("\x00\xff\xfe garbage", 12);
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
        // The key-value side is in memory, so only the secret file can produce the warnings
        // checked below.
        SharedPreferencesProvider prefs(std::make_shared<corvane::testing::InMemoryKeyValueStore>(), store);
        // initialize() meets the damaged file, and an empty getSession() afterwards shows that it
        // was read as holding nothing.
        corvane::testing::await(prefs.initialize());
        QVERIFY(!prefs.getSession());
        const QString warnings = log.messages().join(QLatin1Char('\n'));
        // The warning must name both the original path and damagedPath(); if it does not, the
        // collected warnings are printed with the failure.
        QVERIFY2(warnings.contains(path) && warnings.contains(store->damagedPath()), qPrintable(warnings));

        QFile aside(store->damagedPath());
        QVERIFY(aside.open(QIODevice::ReadOnly));
        // The set-aside file holds the exact original bytes and the original path no longer
        // exists, so the damaged file was moved, not rewritten.
        QCOMPARE(aside.readAll(), contents);
        QVERIFY(!QFile::exists(path));

        // setSession() stores the session as compact JSON under "session"; a fresh store reading
        // it shows a good file now exists at the original path.
        corvane::testing::await(
            prefs.setSession(AuthSession({.access = QStringLiteral("a"), .refresh = QStringLiteral("r")})));
        QCOMPARE(corvane::testing::await(FileSecretStore(path).read(QStringLiteral("session"))),
                 std::optional<QString>(QStringLiteral(R"({"access":"a","refresh":"r"})")));
    }
};

QTEST_GUILESS_MAIN(TestHostStores)
#include "tst_host_stores.moc"
