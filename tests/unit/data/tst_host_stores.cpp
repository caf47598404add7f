#include "await.h"
#include "core/exceptions/corvane_error.h"
#include "host/platform/file_secret_store.h"
#include "host/platform/qsettings_key_value_store.h"

#include <QCoroTask>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace corvane;
using namespace corvane::host;

class TestHostStores : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void preferencesFileKeepsValues() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("prefs.ini"));
        {
            QSettingsKeyValueStore store(std::make_unique<QSettings>(path, QSettings::IniFormat));
            corvane::testing::await(store.write(QStringLiteral("user"), QStringLiteral(R"({"a":"b, c"})")));
            corvane::testing::await(store.write(QStringLiteral("isAuthorized"), true));
            corvane::testing::await(store.write(QStringLiteral("gone"), QStringLiteral("x")));
            corvane::testing::await(store.remove(QStringLiteral("gone")));
        }
        QSettingsKeyValueStore reopened(std::make_unique<QSettings>(path, QSettings::IniFormat));
        const QVariantMap values = reopened.readAll();
        QCOMPARE(values.value(QStringLiteral("user")).toString(), QStringLiteral(R"({"a":"b, c"})"));
        QCOMPARE(values.value(QStringLiteral("isAuthorized")).toString(), QStringLiteral("true"));
        QVERIFY(!values.contains(QStringLiteral("gone")));
        corvane::testing::await(reopened.clear());
        QVERIFY(QSettingsKeyValueStore(std::make_unique<QSettings>(path, QSettings::IniFormat))
                    .readAll()
                    .isEmpty());
    }

    void secretFileIsPrivate() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("sub/secrets.json"));
        FileSecretStore store(path);
        QVERIFY(!corvane::testing::await(store.read(QStringLiteral("session"))));
        corvane::testing::await(store.write(QStringLiteral("session"), QStringLiteral("tok")));
        QCOMPARE(QFile::permissions(path) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QCOMPARE(corvane::testing::await(FileSecretStore(path).read(QStringLiteral("session"))),
                 std::optional<QString>(QStringLiteral("tok")));
        corvane::testing::await(store.remove(QStringLiteral("session")));
        QVERIFY(!corvane::testing::await(store.read(QStringLiteral("session"))));
    }

    void damagedSecretFileIsAnError() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("secrets.json"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[not an object");
        file.close();
        FileSecretStore store(path);
        QVERIFY_THROWS_EXCEPTION(CorvaneError,
                                 corvane::testing::await(store.read(QStringLiteral("session"))));
        // A write does not replace a damaged file silently.
        QVERIFY_THROWS_EXCEPTION(CorvaneError, corvane::testing::await(store.write(QStringLiteral("session"),
                                                                                   QStringLiteral("t"))));
    }
};

QTEST_GUILESS_MAIN(TestHostStores)
#include "tst_host_stores.moc"
