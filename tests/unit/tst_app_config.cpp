/*
 * Tests how AppConfig merges a compiled-in JSON defaults source with an optional user override
 * into typed settings, and how it rejects bad input. fromSources takes a named defaults Source and
 * an optional override Source. Every rejection seen here throws ConfigError, whose text quotes the
 * source name and the faulty setting. fromFlavor reads the override from the file at
 * userConfigPath, and QStandardPaths test mode keeps that file away from the real user profile.
 * SecretString is checked to print only a placeholder in debug output.
 */
#include "core/config/app_config.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTest>
#include <map>

using namespace corvane;

namespace {

// Names the compiled defaults source "defaults", so any error raised from it carries that name.
AppConfig::Source defaults() {
    return {QStringLiteral("defaults"), AppConfig::compiledDefaults()};
}

} // namespace

class TestAppConfig : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Must run before any path is computed: test mode sends userConfigPath to a test-only
    // location, so the files written below never touch a real configuration.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // Runs after each test function, so a user file left by one test cannot change what fromFlavor
    // returns in the next.
    void cleanup() { QFile::remove(AppConfig::userConfigPath()); }

    void compiledDefaultsPointAtLoopback() {
        const AppConfig config = AppConfig::fromSources(defaults(), std::nullopt);
        // Every address in this list must point at the loopback host, so an unconfigured build
        // talks only to this computer. googleClientId is not part of this list.
        for (const QUrl &url :
             {config.backendHostUrl, config.apiBaseUrl, config.identityServerUrl, config.updateFeedUrl,
              config.googleAuthorizationUrl, config.googleUserInfoUrl})
            QCOMPARE(url.host(), QStringLiteral("127.0.0.1"));
        QCOMPARE(config.updateCheckIntervalSeconds, 3600);
        QCOMPARE(config.identityRealm, QStringLiteral("brasko-group"));
        QCOMPARE(config.identityClientId, QStringLiteral("brasko-group-mobile"));
        // Only presence is checked for the secret, so its default value is not pinned by the test.
        QVERIFY(!config.identityClientSecret.isEmpty());
        QCOMPARE(config.developmentSerialNumber, QStringLiteral("CVDEV-0001"));
        QCOMPARE(config.googleSignInTimeoutSeconds, 60);
    }

    // Tests shorten the browser's wait; a deployment may leave it out.
    void googleSignInTimeout() {
        // The override holds a single key, and every other setting still comes from the defaults.
        const AppConfig config = AppConfig::fromSources(
            defaults(), AppConfig::Source{QStringLiteral("user"), "{\"googleSignInTimeoutSeconds\": 3}"});
        QCOMPARE(config.googleSignInTimeoutSeconds, 3);
        // Parses the compiled defaults back into a JSON object so one key can be dropped, then
        // serialises it again as a defaults source.
        QJsonObject withoutIt = QJsonDocument::fromJson(AppConfig::compiledDefaults()).object();
        withoutIt.remove(QStringLiteral("googleSignInTimeoutSeconds"));
        // With the key missing from the only source, the timeout falls back to 60, the same as the
        // compiled default. The key is therefore optional, with a fallback inside AppConfig.
        QCOMPARE(
            AppConfig::fromSources({QStringLiteral("d"), QJsonDocument(withoutIt).toJson()}, std::nullopt)
                .googleSignInTimeoutSeconds,
            60);
    }

    // Serial text is trimmed, so " CVDEV-0042\n" becomes "CVDEV-0042". An empty or all-blank value
    // gives an empty serial, which turns the feature off. An empty override object keeps the
    // compiled default.
    void developmentSerialNumber_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("serial");
        QTest::newRow("text") << QByteArray(R"({"developmentSerialNumber": "CVDEV-0042"})")
                              << QStringLiteral("CVDEV-0042");
        QTest::newRow("padded") << QByteArray(R"({"developmentSerialNumber": " CVDEV-0042\n"})")
                                << QStringLiteral("CVDEV-0042");
        QTest::newRow("empty turns it off") << QByteArray(R"({"developmentSerialNumber": ""})") << QString();
        QTest::newRow("blank turns it off")
            << QByteArray(R"({"developmentSerialNumber": "  "})") << QString();
        QTest::newRow("not overridden") << QByteArray("{}") << QStringLiteral("CVDEV-0001");
    }
    void developmentSerialNumber() {
        QFETCH(QByteArray, json);
        QFETCH(QString, serial);
        const AppConfig config =
            AppConfig::fromSources(defaults(), AppConfig::Source{QStringLiteral("user"), json});
        QCOMPARE(config.developmentSerialNumber, serial);
    }

    // A production configuration leaves the development serial number out altogether.
    void developmentSerialNumberIsOptional() {
        // This QVERIFY makes sure the key is really there to remove. Without it, the test could
        // pass without exercising the missing-key path.
        QJsonObject production = QJsonDocument::fromJson(AppConfig::compiledDefaults()).object();
        QVERIFY(production.contains(QLatin1String("developmentSerialNumber")));
        production.remove(QStringLiteral("developmentSerialNumber"));
        const AppConfig config = AppConfig::fromSources(
            {QStringLiteral("production"), QJsonDocument(production).toJson()}, std::nullopt);
        // A missing optional key gives an empty serial rather than a ConfigError, while a required
        // setting such as identityRealm still loads from the same source.
        QVERIFY(config.developmentSerialNumber.isEmpty());
        QCOMPARE(config.identityRealm, QStringLiteral("brasko-group"));
    }

    void overrideChangesOnlyItsSettings() {
        const AppConfig base = AppConfig::fromSources(defaults(), std::nullopt);
        // The override replaces backendHostUrl and identityClientSecret only. The settings
        // compared after it must equal those of a config built from the defaults alone.
        const AppConfig config = AppConfig::fromSources(
            defaults(),
            AppConfig::Source{
                QStringLiteral("user"),
                "{\"backendHostUrl\": \"https://backend.example.org/\", \"identityClientSecret\": \"s3\"}"});
        QCOMPARE(config.backendHostUrl, QUrl(QStringLiteral("https://backend.example.org/")));
        // reveal() is the way to read the plain text held in identityClientSecret.
        QCOMPARE(config.identityClientSecret.reveal(), QStringLiteral("s3"));
        QCOMPARE(config.apiBaseUrl, base.apiBaseUrl);
        QCOMPARE(config.googleClientId, base.googleClientId);
    }

    // Each row is an override that must be rejected, and fragment is text the error must contain
    // beside the source name. The rows cover broken JSON, a non-object top level, keys the
    // defaults do not define, wrong JSON types, blank text, relative or non-http addresses, and
    // numbers that are fractional or zero.
    void badOverridesNameFileAndFault_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("fragment");
        QTest::newRow("not JSON") << QByteArray("{\"backendHostUrl\": ") << QStringLiteral("not valid JSON");
        QTest::newRow("array") << QByteArray("[1, 2]") << QStringLiteral("JSON object");
        // Keys are checked against the known settings, so a misspelt key raises an error instead
        // of being silently ignored.
        QTest::newRow("unknown") << QByteArray("{\"backendHost\": \"https://a.b/\"}")
                                 << QStringLiteral("unknown setting \"backendHost\"");
        QTest::newRow("number for text") << QByteArray("{\"identityRealm\": 5}")
                                         << QStringLiteral("\"identityRealm\" must be a non-empty text");
        QTest::newRow("empty text") << QByteArray("{\"googleClientId\": \"  \"}")
                                    << QStringLiteral("\"googleClientId\"");
        QTest::newRow("relative url")
            << QByteArray("{\"apiBaseUrl\": \"/api\"}")
            << QStringLiteral("\"apiBaseUrl\" must be an absolute http or https address");
        QTest::newRow("other scheme")
            << QByteArray("{\"apiBaseUrl\": \"file:///etc/passwd\"}") << QStringLiteral("\"apiBaseUrl\"");
        QTest::newRow("interval text") << QByteArray("{\"updateCheckIntervalSeconds\": \"3600\"}")
                                       << QStringLiteral("\"updateCheckIntervalSeconds\"");
        QTest::newRow("interval fraction") << QByteArray("{\"updateCheckIntervalSeconds\": 90.5}")
                                           << QStringLiteral("\"updateCheckIntervalSeconds\"");
        QTest::newRow("serial number as number")
            << QByteArray("{\"developmentSerialNumber\": 1}")
            << QStringLiteral("\"developmentSerialNumber\" must be a text");
        // null is refused for the serial, even though empty text is allowed as the way to turn it
        // off.
        QTest::newRow("serial number null") << QByteArray("{\"developmentSerialNumber\": null}")
                                            << QStringLiteral("\"developmentSerialNumber\"");
        QTest::newRow("serial number list") << QByteArray("{\"developmentSerialNumber\": [\"A\"]}")
                                            << QStringLiteral("\"developmentSerialNumber\"");
        // Zero is refused for both durations, as is a fraction, so each duration must be a
        // positive whole number.
        QTest::newRow("sign-in wait zero") << QByteArray("{\"googleSignInTimeoutSeconds\": 0}")
                                           << QStringLiteral("\"googleSignInTimeoutSeconds\"");
        QTest::newRow("sign-in wait fraction") << QByteArray("{\"googleSignInTimeoutSeconds\": 1.5}")
                                               << QStringLiteral("\"googleSignInTimeoutSeconds\"");
        QTest::newRow("interval zero") << QByteArray("{\"updateCheckIntervalSeconds\": 0}")
                                       << QStringLiteral("\"updateCheckIntervalSeconds\"");
    }
    void badOverridesNameFileAndFault() {
        QFETCH(QByteArray, json);
        QFETCH(QString, fragment);
        try {
            // The path-like source name checks that the error quotes whatever name the Source was
            // given.
            AppConfig::fromSources(defaults(),
                                   AppConfig::Source{QStringLiteral("/home/u/config.json"), json});
            // Reached only if fromSources returned normally; a throw jumps straight to the catch.
            QFAIL("expected an error");
        } catch (const ConfigError &error) {
            QVERIFY2(error.text().contains(QLatin1String("/home/u/config.json")), qPrintable(error.text()));
            QVERIFY2(error.text().contains(fragment), qPrintable(error.text()));
        }
    }

    // Tokens and the client secret travel to these addresses: plain http only stays on this computer.
    void plainHttpOnlyToThisComputer_data() {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("http remote backend")
            << QStringLiteral("backendHostUrl") << QStringLiteral("http://backend.example.org/") << false;
        QTest::newRow("http remote identity")
            << QStringLiteral("identityServerUrl") << QStringLiteral("http://10.0.0.7:8080/") << false;
        QTest::newRow("http remote feed")
            << QStringLiteral("updateFeedUrl") << QStringLiteral("http://updates.example.org/a.xml") << false;
        QTest::newRow("http remote google")
            << QStringLiteral("googleUserInfoUrl") << QStringLiteral("http://[2001:db8::1]/u") << false;
        QTest::newRow("http looks like loopback")
            << QStringLiteral("apiBaseUrl") << QStringLiteral("http://127.0.0.1.example.org/") << false;
        QTest::newRow("http loopback 127/8")
            << QStringLiteral("apiBaseUrl") << QStringLiteral("http://127.0.0.5:47080/api/") << true;
        QTest::newRow("http loopback short form")
            << QStringLiteral("apiBaseUrl") << QStringLiteral("http://127.1/api/") << true;
        QTest::newRow("http loopback as IPv6")
            << QStringLiteral("apiBaseUrl") << QStringLiteral("http://[::ffff:127.0.0.1]/api/") << true;
        // The mapped form is decoded to its IPv4 address, so a mapped non-loopback address is
        // still remote.
        QTest::newRow("http remote as IPv6")
            << QStringLiteral("apiBaseUrl") << QStringLiteral("http://[::ffff:10.0.0.1]/api/") << false;
        QTest::newRow("http loopback ::1")
            << QStringLiteral("backendHostUrl") << QStringLiteral("http://[::1]:47080/") << true;
        QTest::newRow("http localhost") << QStringLiteral("googleAuthorizationUrl")
                                        << QStringLiteral("http://LocalHost:47082/auth") << true;
        QTest::newRow("https remote")
            << QStringLiteral("backendHostUrl") << QStringLiteral("https://backend.example.org/") << true;
        QTest::newRow("https loopback")
            << QStringLiteral("updateFeedUrl") << QStringLiteral("https://127.0.0.1/a.xml") << true;
    }
    void plainHttpOnlyToThisComputer() {
        QFETCH(QString, setting);
        QFETCH(QString, url);
        QFETCH(bool, accepted);
        // Builds a one-key override from the row, so each row exercises exactly one setting.
        const QByteArray json = QJsonDocument(QJsonObject{{setting, url}}).toJson();
        const AppConfig::Source user{QStringLiteral("/home/u/config.json"), json};
        if (accepted) {
            const AppConfig config = AppConfig::fromSources(defaults(), user);
            // Lists only the settings used by accepted rows. at() would throw std::out_of_range
            // for an accepted row whose setting is not listed here.
            const std::map<QString, QUrl> urls = {
                {QStringLiteral("backendHostUrl"), config.backendHostUrl},
                {QStringLiteral("apiBaseUrl"), config.apiBaseUrl},
                {QStringLiteral("updateFeedUrl"), config.updateFeedUrl},
                {QStringLiteral("googleAuthorizationUrl"), config.googleAuthorizationUrl}};
            QCOMPARE(urls.at(setting), QUrl(url));
            return;
        }
        try {
            AppConfig::fromSources(defaults(), user);
            QFAIL("expected an error");
        } catch (const ConfigError &error) {
            QVERIFY2(error.text().contains(QLatin1String("/home/u/config.json")), qPrintable(error.text()));
            // The rejection must name the setting and say that it must use https.
            QVERIFY2(error.text().contains(QStringLiteral("\"%1\" must use https").arg(setting)),
                     qPrintable(error.text()));
        }
    }

    // The defaults are the only source here and lack most settings. fromSources must throw instead
    // of leaving gaps, so the defaults have to supply every required setting.
    void defaultsMustBeComplete() {
        QVERIFY_THROWS_EXCEPTION(
            ConfigError,
            AppConfig::fromSources({QStringLiteral("d"), "{\"apiBaseUrl\": \"http://a.b/\"}"}, std::nullopt));
    }

    void fromFlavorReadsTheUserFile() {
        // With no user file present, fromFlavor must equal the defaults alone.
        QCOMPARE(AppConfig::fromFlavor(), AppConfig::fromSources(defaults(), std::nullopt));

        // The test-mode configuration directory may not exist yet, so it is created before the
        // file is written.
        QDir().mkpath(QFileInfo(AppConfig::userConfigPath()).absolutePath());
        QFile file(AppConfig::userConfigPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{\"identityRealm\": \"other-realm\"}");
        file.close();
        // The new file content shows up on the next call, so fromFlavor reads the file each time
        // it is called.
        QCOMPARE(AppConfig::fromFlavor().identityRealm, QStringLiteral("other-realm"));

        // Truncate removes the earlier valid JSON, so only the broken text is left in the file.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("{oops");
        file.close();
        try {
            AppConfig::fromFlavor();
            QFAIL("expected an error");
        } catch (const ConfigError &error) {
            // The error names the user file by its full path.
            QVERIFY2(error.text().contains(AppConfig::userConfigPath()), qPrintable(error.text()));
        }
    }

    void secretNeverShowsInDebugOutput() {
        QString text;
        // QDebug(&text) writes into the string, so the test sees exactly what SecretString's
        // stream operator produces.
        QDebug(&text) << SecretString(QStringLiteral("hunter2"));
        QVERIFY(!text.contains(QLatin1String("hunter2")));
        QVERIFY(text.contains(QLatin1String("<secret>")));
    }
};

QTEST_GUILESS_MAIN(TestAppConfig)
#include "tst_app_config.moc"
