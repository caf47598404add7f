/*
 * Exercises SharedPreferencesProvider against in-memory plain and secret stores. It checks where
 * each value is written, how it reads back when a second provider opens the same stores, and how
 * corrupt, failing or missing stores show up. init gives each test fresh stores, and open() awaits
 * initialize before any read, which the provider's getters rely on. Tests inspect the stores'
 * values and recorded operation lists directly to prove that sessions and declared secrets reach
 * only the secret store. The last test wires the pre-auth dependency groups through a
 * ServiceLocator and checks that the server pod services become ready from a stored session.
 */
#include "await.h"
#include "core/async/timer_source.h"
#include "core/di/app_environment.h"
#include "core/di/service_locator.h"
#include "corvane_client/di/di_groups.h"
#include "data/server_pod/server_pod_key_manager.h"
#include "data/server_pod/server_pod_provider.h"
#include "data/shared_preferences/shared_preferences_provider.h"
#include "in_memory_stores.h"
#include "test_message_log.h"

#include <QCoroTask>
#include <QTest>

using namespace corvane;
using backend::authorization::AuthSession;

namespace {

// Sets every field, so round trips and the exact-text checks cover each optional member. A new
// value is built on each call, so comparisons against it depend on User's value equality.
User fullUser() {
    return User({.hrmId = 12,
                 .firstName = QStringLiteral("Ana"),
                 .lastName = QStringLiteral("Petrović"),
                 .email = QStringLiteral("ana@corp.test"),
                 .id = 5,
                 .patronymic = QStringLiteral("Ivanovna"),
                 .jobTitle = QStringLiteral("QA"),
                 .department = QStringLiteral("Dept"),
                 .unit = QStringLiteral("Unit"),
                 .division = QStringLiteral("Div"),
                 .formatOfWork = QStringLiteral("Remote"),
                 .officeAddress = QStringLiteral("Main 1"),
                 .linkProfilePicture = QStringLiteral("https://p/1"),
                 .linkProfilePictureMini = QStringLiteral("https://p/1m")});
}

// Sets only the four required fields and leaves the rest unset. Later tests expect those fields to
// serialize as null and to read back as absent.
User minimalUser() {
    User::Fields fields;
    fields.hrmId = 12;
    fields.firstName = QStringLiteral("Ana");
    fields.lastName = QStringLiteral("P");
    fields.email = QStringLiteral("a@b");
    return User(fields);
}

} // namespace

// QtTest runs each private slot as a test function and runs init before each one, so no stored
// value or operation log carries over between tests.
class TestSharedPreferences : public QObject {
    Q_OBJECT

    std::shared_ptr<corvane::testing::InMemoryKeyValueStore> m_plain;
    // Plays the keyring. Tests seed its values, switch on failReads, and read back its values and
    // operations to see what the provider did.
    std::shared_ptr<corvane::testing::InMemorySecretStore> m_secrets;

    // Builds a provider over the current shared stores and blocks until initialize finishes.
    // Calling it a second time in one test mimics a restart that must read from storage instead of
    // the first provider's memory.
    std::shared_ptr<SharedPreferencesProvider> open() {
        auto provider = std::make_shared<SharedPreferencesProvider>(m_plain, m_secrets);
        corvane::testing::await(provider->initialize());
        return provider;
    }

private Q_SLOTS:
    // Both stores are replaced here, so a provider from a previous test can never see this test's
    // data.
    void init() {
        m_plain = std::make_shared<corvane::testing::InMemoryKeyValueStore>();
        m_secrets = std::make_shared<corvane::testing::InMemorySecretStore>();
    }

    // With nothing stored, each query returns false or empty rather than throwing.
    void emptyStore() {
        const auto prefs = open();
        QVERIFY(!prefs->isAuthorized());
        QVERIFY(!prefs->isAllSetForLogin());
        QVERIFY(!prefs->getSession());
        QVERIFY(!prefs->getUser());
    }

    // The session is stored as compact JSON in the secret store under "session". The plain store
    // must not hold that key at all.
    void sessionLivesOnlyInTheSecretStore() {
        const auto prefs = open();
        QVERIFY(corvane::testing::await(prefs->setSession(
            AuthSession({.access = QStringLiteral("acc"), .refresh = QStringLiteral("ref")}))));
        QCOMPARE(m_secrets->values.value(QStringLiteral("session")),
                 QStringLiteral(R"({"access":"acc","refresh":"ref"})"));
        QVERIFY(!m_plain->values.contains(QStringLiteral("session")));
        QCOMPARE(prefs->getSession()->access(), QStringLiteral("acc"));
        // A new run reads it back from the secret store.
        QCOMPARE(open()->getSession()->refresh(), QStringLiteral("ref"));
    }

    // getUser runs before the write is awaited, so the provider must update its in-memory view as
    // soon as setUser is called. The await that follows confirms the write still succeeded.
    void readsSeeWritesBeforeTheyPersist() {
        const auto prefs = open();
        auto pending = prefs->setUser(fullUser());
        QCOMPARE(prefs->getUser(), std::optional<User>(fullUser()));
        QVERIFY(corvane::testing::await(std::move(pending)));
    }

    // Two rows, one with every field set and one with only the required fields, so both present
    // and absent optionals make the round trip.
    void userRoundTrips_data() {
        QTest::addColumn<User>("user");
        QTest::newRow("full") << fullUser();
        QTest::newRow("optional values absent") << minimalUser();
    }
    // Reads through a second provider, so the user must have been decoded from the plain store,
    // not taken from a cache.
    void userRoundTrips() {
        QFETCH(User, user);
        const auto prefs = open();
        QVERIFY(corvane::testing::await(prefs->setUser(user)));
        QCOMPARE(open()->getUser(), std::optional<User>(user));
    }

    // Compares exact text, which pins both the key order and the explicit null written for each of
    // the ten absent optional fields.
    void absentValuesAreStoredAsNull() {
        const auto prefs = open();
        corvane::testing::await(prefs->setUser(minimalUser()));
        QCOMPARE(
            m_plain->values.value(QStringLiteral("user")).toString(),
            QStringLiteral(
                R"({"hrmId":12,"firstName":"Ana","lastName":"P","email":"a@b","id":null,"patronymic":null,)"
                R"("jobTitle":null,"department":null,"unit":null,"division":null,"formatOfWork":null,)"
                R"("officeAddress":null,"linkProfilePicture":null,"linkProfilePictureMini":null})"));
    }

    // The logs are cleared after sign-in so that only logout's steps are compared: one session
    // removal in the secret store, then removing the user and writing the flag in the plain store,
    // in that order. The flag is written as false, not removed.
    void signInThenLogout() {
        const auto prefs = open();
        corvane::testing::await(
            prefs->setSession(AuthSession({.access = QStringLiteral("a"), .refresh = QStringLiteral("r")})));
        corvane::testing::await(prefs->setUser(fullUser()));
        QVERIFY(corvane::testing::await(prefs->setAuthorized()));
        QVERIFY(prefs->isAuthorized());
        QVERIFY(prefs->isAllSetForLogin());
        m_plain->operations.clear();
        m_secrets->operations.clear();

        corvane::testing::await(prefs->clearSessionInfo());
        QCOMPARE(m_secrets->operations, QStringList{QStringLiteral("remove session")});
        QCOMPARE(m_plain->operations,
                 (QStringList{QStringLiteral("remove user"), QStringLiteral("write isAuthorized")}));
        QVERIFY(!prefs->getSession());
        QVERIFY(!prefs->getUser());
        QCOMPARE(m_plain->values.value(QStringLiteral("isAuthorized")), QVariant(false));
        QVERIFY(!prefs->isAuthorized());
    }

    // Clearing through the generic store must also empty the secret store and drop the provider's
    // session, not just the plain values.
    void clearingTheStoreEmptiesSecretsToo() {
        const auto prefs = open();
        corvane::testing::await(
            prefs->setSession(AuthSession({.access = QStringLiteral("a"), .refresh = QStringLiteral("r")})));
        corvane::testing::await(prefs->store().setString(QStringLiteral("other"), QStringLiteral("x")));
        QVERIFY(corvane::testing::await(prefs->store().clear()));
        QVERIFY(m_secrets->values.isEmpty());
        QVERIFY(m_plain->values.isEmpty());
        QVERIFY(!prefs->getSession());
    }

    // Each row plants a malformed value under the user or session key, including wrong types, a
    // missing required field, a non-integer id and text that is not JSON.
    void corruptValuesRaise_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored");
        QTest::newRow("hrmId as text")
            << QStringLiteral("user")
            << QStringLiteral(R"({"hrmId":"12","firstName":"a","lastName":"b","email":"c"})");
        QTest::newRow("user missing email")
            << QStringLiteral("user") << QStringLiteral(R"({"hrmId":12,"firstName":"a","lastName":"b"})");
        QTest::newRow("id as real")
            << QStringLiteral("user")
            << QStringLiteral(R"({"hrmId":1,"firstName":"a","lastName":"b","email":"c","id":1.5})");
        QTest::newRow("user not JSON") << QStringLiteral("user") << QStringLiteral("{");
        QTest::newRow("session list") << QStringLiteral("session") << QStringLiteral("[]");
        QTest::newRow("session number")
            << QStringLiteral("session") << QStringLiteral(R"({"access":1,"refresh":"r"})");
        QTest::newRow("session text") << QStringLiteral("session") << QStringLiteral(R"("token")");
    }
    // The raw value is seeded before open, so initialize meets it. isAllSetForLogin must also
    // throw for a bad user because it depends on decoding the user. The empty operation logs show
    // that a failed read neither repairs nor deletes the stored value.
    void corruptValuesRaise() {
        QFETCH(QString, key);
        QFETCH(QString, stored);
        if (key == QLatin1String("session"))
            m_secrets->values.insert(key, stored);
        else
            m_plain->values.insert(key, stored);
        const auto prefs = open();
        if (key == QLatin1String("session")) {
            QVERIFY_THROWS_EXCEPTION(JsonDecodeError, prefs->getSession());
        } else {
            QVERIFY_THROWS_EXCEPTION(JsonDecodeError, prefs->getUser());
            QVERIFY_THROWS_EXCEPTION(JsonDecodeError, prefs->isAllSetForLogin());
        }
        // Nothing was rewritten or removed by reading.
        QVERIFY(m_plain->operations.isEmpty());
        QVERIFY(m_secrets->operations.isEmpty());
    }

    // Stores that keep only text may return "true" or "false" for the flag; any other text must
    // raise StoredValueError rather than read as false.
    void flagReadsTextFromTextOnlyStores_data() {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("authorized");
        QTest::addColumn<bool>("fails");
        QTest::newRow("bool true") << QVariant(true) << true << false;
        QTest::newRow("INI true") << QVariant(QStringLiteral("true")) << true << false;
        QTest::newRow("INI false") << QVariant(QStringLiteral("false")) << false << false;
        QTest::newRow("garbage") << QVariant(QStringLiteral("yes")) << false << true;
    }
    void flagReadsTextFromTextOnlyStores() {
        QFETCH(QVariant, stored);
        QFETCH(bool, authorized);
        QFETCH(bool, fails);
        m_plain->values.insert(QStringLiteral("isAuthorized"), stored);
        const auto prefs = open();
        if (fails)
            QVERIFY_THROWS_EXCEPTION(StoredValueError, prefs->isAuthorized());
        else
            QCOMPARE(prefs->isAuthorized(), authorized);
    }

    // A session left in the plain store is moved to the secret store during initialize and removed
    // from the plain store, and it stays readable afterwards.
    void sessionInThePlainFileIsMovedOut() {
        m_plain->values.insert(QStringLiteral("session"), QStringLiteral(R"({"access":"a","refresh":"r"})"));
        const auto prefs = open();
        QVERIFY(!m_plain->values.contains(QStringLiteral("session")));
        QCOMPARE(m_secrets->values.value(QStringLiteral("session")),
                 QStringLiteral(R"({"access":"a","refresh":"r"})"));
        QCOMPARE(prefs->getSession()->access(), QStringLiteral("a"));
    }

    // Every declared secret goes to the secret store only, and emptying the store removes each.
    void declaredSecretsNeverReachThePlainFile() {
        const auto prefs = open();
        // Gives each secret key a distinct value built from its name, so a leak can be traced to
        // the key it came from.
        for (const QString &key : SecretKeys::all()) {
            QVERIFY(prefs->store().isSecretKey(key));
            QVERIFY(
                corvane::testing::await(prefs->store().setString(key, QStringLiteral("secret of ") + key)));
            QCOMPARE(prefs->store().getString(key),
                     std::optional<QString>(QStringLiteral("secret of ") + key));
        }
        // Writing the user and the flag adds ordinary plain entries, so the scan below checks real
        // content and not just an empty map.
        corvane::testing::await(prefs->setUser(fullUser()));
        corvane::testing::await(prefs->setAuthorized());
        for (const QString &key : SecretKeys::all()) {
            QVERIFY2(!m_plain->values.contains(key), qPrintable(key));
            QCOMPARE(m_secrets->values.value(key), QStringLiteral("secret of ") + key);
        }
        // Scans every plain value for the marker text, which catches a secret leaked under some
        // other key.
        for (const QVariant &value : std::as_const(m_plain->values))
            QVERIFY2(!value.toString().contains(QLatin1String("secret of")), qPrintable(value.toString()));

        // After clear, contains must be false for each secret key, so no cached copy survives.
        corvane::testing::await(prefs->store().clear());
        QVERIFY(m_secrets->values.isEmpty());
        for (const QString &key : SecretKeys::all())
            QVERIFY(!prefs->store().contains(key));
    }

    // A keyring that cannot be read must not keep start-up from reaching the sign-in page.
    void unreadableSecretStoreIsTakenAsEmpty() {
        // The seeded session cannot be read because failReads is set. initialize must log the
        // keyring message and treat the secret store as empty instead of failing, and a later
        // setSession must still write normally.
        m_secrets->values.insert(QStringLiteral("session"),
                                 QStringLiteral(R"({"access":"a","refresh":"r"})"));
        m_secrets->failReads = true;
        corvane::testing::TestMessageLog log;
        const auto prefs = open();
        QVERIFY(!prefs->getSession());
        QVERIFY(log.messages().join(QLatin1Char('\n')).contains(QLatin1String("the keyring is locked")));
        QVERIFY(corvane::testing::await(
            prefs->setSession(AuthSession({.access = QStringLiteral("b"), .refresh = QStringLiteral("s")}))));
        QCOMPARE(m_secrets->values.value(QStringLiteral("session")),
                 QStringLiteral(R"({"access":"b","refresh":"s"})"));
    }

    // failWrites is switched on only after open, so initialize succeeds and the failure surfaces
    // from awaiting setUser.
    void failedWriteReachesTheCaller() {
        const auto prefs = open();
        m_plain->failWrites = true;
        QVERIFY_THROWS_EXCEPTION(CorvaneError, corvane::testing::await(prefs->setUser(fullUser())));
    }

    // With no plain store, initialize throws, and later reads throw too rather than reporting an
    // empty store.
    void initializeFailsWithoutStores() {
        SharedPreferencesProvider prefs(nullptr, m_secrets);
        QVERIFY_THROWS_EXCEPTION(CorvaneError, corvane::testing::await(prefs.initialize()));
        QVERIFY_THROWS_EXCEPTION(CorvaneError, prefs.getSession());
    }

    // Covers the User value type itself: its text form with null for each absent field, copyWith,
    // hashing, and JSON in both directions.
    void userRecord() {
        const User user = minimalUser();
        QCOMPARE(user.toString(),
                 QStringLiteral(
                     "User(hrmId: 12, firstName: Ana, lastName: P, email: a@b, id: null, patronymic: null, "
                     "jobTitle: null, department: null, unit: null, division: null, formatOfWork: null, "
                     "officeAddress: null, linkProfilePicture: null, linkProfilePictureMini: null)"));
        // copyWith edits a copy of the fields. user itself stays unchanged, which the inequality
        // and hash checks below depend on.
        const User changed = user.copyWith([](User::Fields &f) { f.jobTitle = QStringLiteral("QA"); });
        QVERIFY(changed != user);
        QCOMPARE(qHash(user), qHash(minimalUser()));
        QVERIFY(qHash(changed) != qHash(user));
        QCOMPARE(User::fromJson(user.toJson()), user);
        // A missing optional key reads as absent.
        QCOMPARE(User::fromJson(json::parse(
                     QStringLiteral(R"({"hrmId":12,"firstName":"Ana","lastName":"P","email":"a@b"})"))),
                 user);
    }

    // Runs the pre-auth setup of the core and data groups on one locator scope over the test
    // stores, with a session already in the secret store.
    void preAuthRegistrationsBecomeReady() {
        ServiceLocator locator;
        SystemTimerSource timers;
        PlatformServices platform;
        platform.keyValueStore = m_plain;
        platform.secretStore = m_secrets;
        m_secrets->values.insert(QStringLiteral("session"),
                                 QStringLiteral(R"({"access":"tok","refresh":"r"})"));
        AppConfig config;
        // Only the host string is checked below, and it comes back with a trailing slash added.
        config.backendHostUrl = QUrl(QStringLiteral("http://127.0.0.1:9"));
        AppEnvironment env{locator, config, platform, timers};
        locator.pushScope(QStringLiteral("preAuth"));
        CoreDI().setupPreAuth(env);
        DataDI().setupPreAuth(env);
        // Registrations finish asynchronously, so get is called only after every one reports
        // ready.
        corvane::testing::await(locator.whenAllReady());
        QCOMPARE(locator.get<ServerPodProvider>()->clientProvider()->client().host(),
                 QStringLiteral("http://127.0.0.1:9/"));
        // The key manager's value is the access token from the seeded session, showing that it
        // reads through the shared preferences.
        QCOMPARE(corvane::testing::await(locator.get<ServerPodKeyManager>()->get()),
                 std::optional<QString>(QStringLiteral("tok")));
        // Both lookups must return the same client provider instance, not two separate ones.
        QCOMPARE(locator.get<ServerPodProvider>()->clientProvider(), locator.get<ServerPodClientProvider>());
    }
};

// Creates a core application with no GUI and runs every test slot in the class.
QTEST_GUILESS_MAIN(TestSharedPreferences)
#include "tst_shared_preferences.moc"
