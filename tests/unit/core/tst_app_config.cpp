/*
 * Checks how AppConfig builds its settings: fromSources validates a base JSON source plus an
 * optional override, and fromFlavor layers the compiled-in file, the user's file and the first
 * managed file found through XDG_CONFIG_DIRS. Every test runs with QStandardPaths test mode and a
 * fresh temporary folder whose 'first' and 'second' subfolders are set as the XDG config dirs, so
 * no real system file is read. cleanup deletes the user file and the folder. Rows cover
 * per-setting precedence, the rule that plain http may only reach this computer, the wording of
 * ConfigError (which always names the file), and logs and debug output that show file names but
 * never setting values.
 */
#include "core/config/app_config.h"
#include "test_message_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <map>
#include <memory>
#include <unistd.h>

using namespace corvane;

namespace {

// A missing source file ends the whole run through qFatal instead of failing a single test.
QByteArray readFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return file.readAll();
}

// Creates any missing parent folders first. Returns true only when the file opened truncated and
// took every byte.
bool writeFile(const QString &path, const QByteArray &content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

// The development settings from the source tree, whatever this build compiled in.
QByteArray developmentJson() {
    return readFile(QStringLiteral(CORVANE_CONFIG_DIR "/development.json"));
}

// The development file as the base source. Its label is the name that error texts use for it.
AppConfig::Source defaults() {
    return {QStringLiteral("defaults"), developmentJson()};
}

// The compiled-in bytes as a base source. fromFlavor with no files on disk must equal fromSources
// over this source alone.
AppConfig::Source compiled() {
    return {QStringLiteral("compiled"), AppConfig::compiledDefaults()};
}

// How a file is put in place for fromFlavor().
enum class Placed { Text, Folder, Unreadable, DanglingLink };

} // namespace

// Registers Placed so it can serve as a QTest data column.
Q_DECLARE_METATYPE(Placed)

class TestAppConfig : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Test mode points QStandardPaths locations at test-only folders, away from the user's real
    // configuration.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // No test sees this computer's own managed configuration.
    void init() {
        // A new temporary folder per test. Its 'first' and 'second' children become the two XDG
        // config dirs but are not created here; writeFile makes them when a row needs them.
        m_dirs = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dirs->isValid());
        qputenv("XDG_CONFIG_DIRS", QStringLiteral("%1:%2").arg(firstDir(), secondDir()).toLocal8Bit());
    }
    void cleanup() {
        // Removed by its own path so the next test starts with no user file.
        QFile::remove(AppConfig::userConfigPath());
        m_dirs.reset();
        // Unset so that each init sets it again to that test's own folders.
        qunsetenv("XDG_CONFIG_DIRS");
    }

    // The resource the client reads is the file the configure chose, whichever that was.
    void compiledInIsTheConfiguredFile() {
        // The build passes the chosen file as a macro holding an absolute path, and the
        // compiled-in bytes must match that file exactly.
        const QString configured = QStringLiteral(CORVANE_COMPILED_CONFIG);
        QVERIFY2(QFileInfo(configured).isAbsolute(), qPrintable(configured));
        QCOMPARE(AppConfig::compiledDefaults(), readFile(configured));
        // Messages name it without the builder's folders.
        QCOMPARE(AppConfig::compiledConfigName(), QFileInfo(configured).fileName());
    }

    // The production template must stay a complete configuration on https, free of development values.
    void productionTemplateIsComplete() {
        // The template is loaded as the only source, so it must pass validation with nothing
        // underneath to fill gaps.
        const QByteArray json = readFile(QStringLiteral(CORVANE_CONFIG_DIR "/production.example.json"));
        const AppConfig config =
            AppConfig::fromSources({QStringLiteral("production.example.json"), json}, std::nullopt);
        const QJsonObject object = QJsonDocument::fromJson(json).object();
        QVERIFY(!object.contains(QLatin1String("developmentSerialNumber")));
        QVERIFY(config.developmentSerialNumber.isEmpty());
        // All six addresses must be https and name neither loopback form, while the development
        // file points every one at 127.0.0.1.
        for (const QUrl &url :
             {config.backendHostUrl, config.apiBaseUrl, config.identityServerUrl, config.updateFeedUrl,
              config.googleAuthorizationUrl, config.googleUserInfoUrl}) {
            QCOMPARE(url.scheme(), QStringLiteral("https"));
            QVERIFY2(url.host() != QLatin1String("127.0.0.1") && url.host() != QLatin1String("localhost"),
                     qPrintable(url.toString()));
        }
        // The template's client secret must differ from the development one, so a deployment built
        // from it does not carry the development secret.
        QVERIFY(config.identityClientSecret.reveal() !=
                AppConfig::fromSources(defaults(), std::nullopt).identityClientSecret.reveal());
        // Every other setting the development file shows, the template shows too.
        const QJsonObject development = QJsonDocument::fromJson(developmentJson()).object();
        // Only keys are compared: values may differ, but the set of keys may not, apart from the
        // development-only serial number.
        for (const QString &key : development.keys()) {
            if (key != QLatin1String("developmentSerialNumber"))
                QVERIFY2(object.contains(key), qPrintable(key));
        }
    }

    void developmentSettingsPointAtLoopback() {
        const AppConfig config = AppConfig::fromSources(defaults(), std::nullopt);
        for (const QUrl &url :
             {config.backendHostUrl, config.apiBaseUrl, config.identityServerUrl, config.updateFeedUrl,
              config.googleAuthorizationUrl, config.googleUserInfoUrl})
            QCOMPARE(url.host(), QStringLiteral("127.0.0.1"));
        QCOMPARE(config.updateCheckIntervalSeconds, 3600);
        QCOMPARE(config.identityRealm, QStringLiteral("brasko-group"));
        QCOMPARE(config.identityClientId, QStringLiteral("brasko-group-mobile"));
        QVERIFY(!config.identityClientSecret.isEmpty());
        QCOMPARE(config.developmentSerialNumber, QStringLiteral("CVDEV-0001"));
        QCOMPARE(config.googleSignInTimeoutSeconds, 60);
    }

    // Tests shorten the browser's wait; a deployment may leave it out.
    void googleSignInTimeout() {
        // An override of 3 wins over the development value.
        const AppConfig config = AppConfig::fromSources(
            defaults(), AppConfig::Source{QStringLiteral("user"), "{\"googleSignInTimeoutSeconds\": 3}"});
        QCOMPARE(config.googleSignInTimeoutSeconds, 3);
        // With the key removed from a lone base source there is nothing to take it from, and the
        // value falls back to 60.
        QJsonObject withoutIt = QJsonDocument::fromJson(developmentJson()).object();
        withoutIt.remove(QStringLiteral("googleSignInTimeoutSeconds"));
        QCOMPARE(
            AppConfig::fromSources({QStringLiteral("d"), QJsonDocument(withoutIt).toJson()}, std::nullopt)
                .googleSignInTimeoutSeconds,
            60);
    }

    // Serial values are trimmed of surrounding white space, and empty or blank text switches the
    // feature off. An override without the key keeps the base's value.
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
        // The key is first shown to be present, then dropped, so the only difference from the
        // valid development base is the missing serial number.
        QJsonObject production = QJsonDocument::fromJson(developmentJson()).object();
        QVERIFY(production.contains(QLatin1String("developmentSerialNumber")));
        production.remove(QStringLiteral("developmentSerialNumber"));
        const AppConfig config = AppConfig::fromSources(
            {QStringLiteral("production"), QJsonDocument(production).toJson()}, std::nullopt);
        QVERIFY(config.developmentSerialNumber.isEmpty());
        QCOMPARE(config.identityRealm, QStringLiteral("brasko-group"));
    }

    // Only the two overridden settings change. Unrelated settings are compared against a run with
    // no override at all.
    void overrideChangesOnlyItsSettings() {
        const AppConfig base = AppConfig::fromSources(defaults(), std::nullopt);
        const AppConfig config = AppConfig::fromSources(
            defaults(),
            AppConfig::Source{
                QStringLiteral("user"),
                "{\"backendHostUrl\": \"https://backend.example.org/\", \"identityClientSecret\": \"s3\"}"});
        QCOMPARE(config.backendHostUrl, QUrl(QStringLiteral("https://backend.example.org/")));
        QCOMPARE(config.identityClientSecret.reveal(), QStringLiteral("s3"));
        QCOMPARE(config.apiBaseUrl, base.apiBaseUrl);
        QCOMPARE(config.googleClientId, base.googleClientId);
    }

    // Each row breaks one rule in the user source. The error must name the source's path and
    // contain the fragment for that fault.
    void badOverridesNameFileAndFault_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("fragment");
        QTest::newRow("not JSON") << QByteArray("{\"backendHostUrl\": ") << QStringLiteral("not valid JSON");
        QTest::newRow("array") << QByteArray("[1, 2]") << QStringLiteral("JSON object");
        QTest::newRow("unknown") << QByteArray("{\"backendHost\": \"https://a.b/\"}")
                                 << QStringLiteral("unknown setting \"backendHost\"");
        QTest::newRow("number for text") << QByteArray("{\"identityRealm\": 5}")
                                         << QStringLiteral("\"identityRealm\" must be a non-empty text");
        // White-space-only text counts as empty for required settings, unlike the serial number,
        // where blank text means off.
        QTest::newRow("empty text") << QByteArray("{\"googleClientId\": \"  \"}")
                                    << QStringLiteral("\"googleClientId\"");
        QTest::newRow("relative url")
            << QByteArray("{\"apiBaseUrl\": \"/api\"}")
            << QStringLiteral("\"apiBaseUrl\" must be an absolute http or https address");
        // Only the http and https schemes pass; a file address is refused under the same setting
        // name.
        QTest::newRow("other scheme")
            << QByteArray("{\"apiBaseUrl\": \"file:///etc/passwd\"}") << QStringLiteral("\"apiBaseUrl\"");
        // A number given as quoted text is refused; the interval must be a JSON number.
        QTest::newRow("interval text") << QByteArray("{\"updateCheckIntervalSeconds\": \"3600\"}")
                                       << QStringLiteral("\"updateCheckIntervalSeconds\"");
        QTest::newRow("interval fraction") << QByteArray("{\"updateCheckIntervalSeconds\": 90.5}")
                                           << QStringLiteral("\"updateCheckIntervalSeconds\"");
        QTest::newRow("serial number as number")
            << QByteArray("{\"developmentSerialNumber\": 1}")
            << QStringLiteral("\"developmentSerialNumber\" must be a text");
        // null does not count as 'off' for the serial number; only empty or blank text switches it
        // off.
        QTest::newRow("serial number null") << QByteArray("{\"developmentSerialNumber\": null}")
                                            << QStringLiteral("\"developmentSerialNumber\"");
        QTest::newRow("serial number list") << QByteArray("{\"developmentSerialNumber\": [\"A\"]}")
                                            << QStringLiteral("\"developmentSerialNumber\"");
        // Zero and fractional values are refused for both durations, so each must be a whole
        // number other than zero.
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
            // The override's label is an absolute path, and the error text must repeat it in full.
            AppConfig::fromSources(defaults(),
                                   AppConfig::Source{QStringLiteral("/home/u/config.json"), json});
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
        // A name that merely begins with '127.0.0.1.' is an ordinary remote host name, not a
        // loopback address.
        QTest::newRow("http looks like loopback")
            << QStringLiteral("apiBaseUrl") << QStringLiteral("http://127.0.0.1.example.org/") << false;
        QTest::newRow("http loopback 127/8")
            << QStringLiteral("apiBaseUrl") << QStringLiteral("http://127.0.0.5:47080/api/") << true;
        QTest::newRow("http loopback short form")
            << QStringLiteral("apiBaseUrl") << QStringLiteral("http://127.1/api/") << true;
        QTest::newRow("http loopback as IPv6")
            << QStringLiteral("apiBaseUrl") << QStringLiteral("http://[::ffff:127.0.0.1]/api/") << true;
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
        const QByteArray json = QJsonDocument(QJsonObject{{setting, url}}).toJson();
        const AppConfig::Source user{QStringLiteral("/home/u/config.json"), json};
        if (accepted) {
            const AppConfig config = AppConfig::fromSources(defaults(), user);
            // The map holds only the settings that accepted rows use; at() would throw for any
            // other name.
            const std::map<QString, QUrl> urls = {
                {QStringLiteral("backendHostUrl"), config.backendHostUrl},
                {QStringLiteral("apiBaseUrl"), config.apiBaseUrl},
                {QStringLiteral("updateFeedUrl"), config.updateFeedUrl},
                {QStringLiteral("googleAuthorizationUrl"), config.googleAuthorizationUrl}};
            // Compared as QUrl, so both the written and the stored address go through the same
            // parsing.
            QCOMPARE(urls.at(setting), QUrl(url));
            return;
        }
        // A refused row must raise ConfigError naming the source file and the setting together
        // with 'must use https'.
        try {
            AppConfig::fromSources(defaults(), user);
            QFAIL("expected an error");
        } catch (const ConfigError &error) {
            QVERIFY2(error.text().contains(QLatin1String("/home/u/config.json")), qPrintable(error.text()));
            QVERIFY2(error.text().contains(QStringLiteral("\"%1\" must use https").arg(setting)),
                     qPrintable(error.text()));
        }
    }

    void defaultsMustBeComplete() {
        // Any ConfigError passes: a lone base holding only apiBaseUrl leaves every other required
        // setting unset.
        QVERIFY_THROWS_EXCEPTION(
            ConfigError,
            AppConfig::fromSources({QStringLiteral("d"), "{\"apiBaseUrl\": \"http://a.b/\"}"}, std::nullopt));
    }

    // With no files on disk, fromFlavor equals the compiled-in configuration. A user file then
    // overrides one setting, and once that file is broken the error names its path.
    void fromFlavorReadsTheUserFile() {
        QCOMPARE(AppConfig::fromFlavor(), AppConfig::fromSources(compiled(), std::nullopt));

        // The user file's folder may not exist yet under test mode, so it is created first.
        QDir().mkpath(QFileInfo(AppConfig::userConfigPath()).absolutePath());
        QFile file(AppConfig::userConfigPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{\"identityRealm\": \"other-realm\"}");
        file.close();
        QCOMPARE(AppConfig::fromFlavor().identityRealm, QStringLiteral("other-realm"));

        // Truncate makes the broken text replace the earlier content instead of overwriting only
        // its start.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("{oops");
        file.close();
        try {
            AppConfig::fromFlavor();
            QFAIL("expected an error");
        } catch (const ConfigError &error) {
            QVERIFY2(error.text().contains(AppConfig::userConfigPath()), qPrintable(error.text()));
        }
    }

    // Lowest to highest: compiled in, the user's file, the computer's managed file; each setting on
    // its own. `expected` names the settings that end up different from the compiled-in ones.
    void precedence_data() {
        QTest::addColumn<QByteArray>("user");
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("second");
        QTest::addColumn<QByteArray>("expected");
        // A null QByteArray means that file is not written at all. '{}' as expected leaves every
        // compiled-in value in place.
        QTest::newRow("compiled in only") << QByteArray() << QByteArray() << QByteArray() << QByteArray("{}");
        QTest::newRow("user over compiled in")
            << QByteArray(R"({"identityRealm": "user-realm"})") << QByteArray() << QByteArray()
            << QByteArray(R"({"identityRealm": "user-realm"})");
        QTest::newRow("managed over user")
            << QByteArray(R"({"identityRealm": "user-realm"})")
            << QByteArray(R"({"identityRealm": "managed-realm"})") << QByteArray()
            << QByteArray(R"({"identityRealm": "managed-realm"})");
        QTest::newRow("managed without a user file")
            << QByteArray() << QByteArray("{\"backendHostUrl\": \"https://backend.corvane.example.com/\"}")
            << QByteArray() << QByteArray("{\"backendHostUrl\": \"https://backend.corvane.example.com/\"}");
        // Each setting comes from the highest file that has it: the realm from the user, the
        // client id and interval from the managed file over the user's, and the Google id only
        // from the managed file.
        QTest::newRow("partial files mix per setting")
            << QByteArray(R"({"identityRealm": "user-realm", "identityClientId": "user-client",
                              "updateCheckIntervalSeconds": 600})")
            << QByteArray(R"({"identityClientId": "managed-client", "googleClientId": "managed-google",
                              "updateCheckIntervalSeconds": 7200})")
            << QByteArray()
            << QByteArray(R"({"identityRealm": "user-realm", "identityClientId": "managed-client",
                              "googleClientId": "managed-google", "updateCheckIntervalSeconds": 7200})");
        QTest::newRow("managed in the second XDG folder")
            << QByteArray(R"({"identityRealm": "user-realm"})") << QByteArray()
            << QByteArray(R"({"identityRealm": "second-realm"})")
            << QByteArray(R"({"identityRealm": "second-realm"})");
        // Only the first managed file found is read, so settings found only in the second, such as
        // its googleClientId, are never applied.
        QTest::newRow("first XDG folder wins, the second is not read")
            << QByteArray() << QByteArray(R"({"identityRealm": "first-realm"})")
            << QByteArray(R"({"identityRealm": "second-realm", "googleClientId": "second-google"})")
            << QByteArray(R"({"identityRealm": "first-realm"})");
    }
    void precedence() {
        QFETCH(QByteArray, user);
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, second);
        QFETCH(QByteArray, expected);
        // Files are written only for non-null rows; an empty but non-null array would still create
        // an empty file.
        if (!user.isNull())
            QVERIFY(writeFile(AppConfig::userConfigPath(), user));
        if (!first.isNull())
            QVERIFY(writeFile(managedIn(firstDir()), first));
        if (!second.isNull())
            QVERIFY(writeFile(managedIn(secondDir()), second));
        // The winning values are rebuilt as the compiled-in base plus one override, so a single
        // AppConfig comparison covers every setting at once.
        QCOMPARE(AppConfig::fromFlavor(),
                 AppConfig::fromSources(compiled(), AppConfig::Source{QStringLiteral("expected"), expected}));
    }

    // dirs lists XDG entries by name. placedIn names the folder that gets a managed file, and
    // found is the folder managedConfigPath must return, empty for none.
    void managedConfigPathFollowsXdg_data() {
        QTest::addColumn<QString>("dirs");
        QTest::addColumn<QString>("placedIn");
        QTest::addColumn<QString>("found");
        QTest::newRow("none") << QStringLiteral("first:second") << QString() << QString();
        QTest::newRow("second") << QStringLiteral("first:second") << QStringLiteral("second")
                                << QStringLiteral("second");
        // Empty entries from leading, doubled or trailing colons are ignored, and the search still
        // reaches 'second'.
        QTest::newRow("empty entries skipped")
            << QStringLiteral("::second:") << QStringLiteral("second") << QStringLiteral("second");
        // Relative entries are invalid in XDG_CONFIG_DIRS: one that happens to resolve is not read.
        QTest::newRow("relative entry skipped")
            << QStringLiteral("relative:second") << QStringLiteral("relative") << QString();
    }
    void managedConfigPathFollowsXdg() {
        QFETCH(QString, dirs);
        QFETCH(QString, placedIn);
        QFETCH(QString, found);
        // 'relative' is kept as written so it stays a relative entry; every other name becomes a
        // folder under m_dirs.
        const auto absolute = [&](const QString &name) {
            return name == QLatin1String("relative") ? name : m_dirs->filePath(name);
        };
        // Empty entries stay empty, so the joined variable keeps its stray colons: '::second:'
        // becomes '::<tmp>/second:'.
        QStringList entries = dirs.split(u':');
        for (QString &entry : entries) {
            if (!entry.isEmpty())
                entry = absolute(entry);
        }
        qputenv("XDG_CONFIG_DIRS", entries.join(u':').toLocal8Bit());
        const QString previous = QDir::currentPath();
        // The working directory moves into m_dirs, so 'relative' does resolve to a real file; the
        // result must still be empty.
        QVERIFY(QDir::setCurrent(m_dirs->path()));
        if (!placedIn.isEmpty())
            QVERIFY(writeFile(managedIn(absolute(placedIn)), "{}"));
        const QString path = AppConfig::managedConfigPath();
        // Restored before QCOMPARE, which returns from the test when it fails.
        QVERIFY(QDir::setCurrent(previous));
        QCOMPARE(path, found.isEmpty() ? QString() : managedIn(absolute(found)));
    }

    // A file that is there but cannot be used stops the start, naming that file; the administrator's
    // file is never passed over.
    void unusableFileStopsStart_data() {
        // managed picks which file is broken, and the other file is written valid. A good file
        // beside it must not let the start go on.
        QTest::addColumn<bool>("managed");
        QTest::addColumn<Placed>("placed");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("fragment");
        QTest::newRow("managed not JSON")
            << true << Placed::Text << QByteArray("{oops") << QStringLiteral("not valid JSON");
        QTest::newRow("managed plain http to another computer")
            << true << Placed::Text << QByteArray("{\"apiBaseUrl\": \"http://backend.example.org/\"}")
            << QStringLiteral("\"apiBaseUrl\" must use https");
        QTest::newRow("managed unknown setting")
            << true << Placed::Text << QByteArray("{\"backendHost\": \"https://a.example.org/\"}")
            << QStringLiteral("unknown setting");
        // A folder, an unreadable file and a dangling link all exist as paths but cannot be
        // opened. Each must report 'cannot be read' instead of being treated like an absent file.
        QTest::newRow("managed is a folder")
            << true << Placed::Folder << QByteArray() << QStringLiteral("cannot be read");
        QTest::newRow("managed unreadable")
            << true << Placed::Unreadable << QByteArray("{}") << QStringLiteral("cannot be read");
        QTest::newRow("managed link to nothing")
            << true << Placed::DanglingLink << QByteArray() << QStringLiteral("cannot be read");
        QTest::newRow("user not JSON beside a good managed file")
            << false << Placed::Text << QByteArray("[") << QStringLiteral("not valid JSON");
    }
    void unusableFileStopsStart() {
        QFETCH(bool, managed);
        QFETCH(Placed, placed);
        QFETCH(QByteArray, content);
        QFETCH(QString, fragment);
        // The superuser reads regardless of permissions, so the unreadable row would load and the
        // expected error would never come.
        if (placed == Placed::Unreadable && ::geteuid() == 0)
            QSKIP("permissions do not stop the superuser reading");
        const QString path = managed ? managedIn(firstDir()) : AppConfig::userConfigPath();
        if (!managed)
            QVERIFY(writeFile(managedIn(firstDir()), R"({"identityRealm": "managed-realm"})"));
        else
            QVERIFY(writeFile(AppConfig::userConfigPath(), R"({"identityRealm": "user-realm"})"));
        // The parent folder is made for every kind of placement, including the folder and link
        // cases that writeFile does not cover.
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        switch (placed) {
        case Placed::Text:
            QVERIFY(writeFile(path, content));
            break;
        case Placed::Folder:
            QVERIFY(QDir().mkpath(path));
            break;
        case Placed::Unreadable:
            QVERIFY(writeFile(path, content));
            // Leaves only the owner's write bit, so the file exists but cannot be opened for
            // reading.
            QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
            break;
        case Placed::DanglingLink:
            // The link targets a name in m_dirs that is never created, so the link exists but
            // leads nowhere.
            QVERIFY(QFile::link(m_dirs->filePath(QStringLiteral("gone.json")), path));
            break;
        }
        try {
            AppConfig::fromFlavor();
            QFAIL("expected an error");
        } catch (const ConfigError &error) {
            // The text must contain 'Configuration file <path>:' with that file's exact path, not
            // only the fault.
            QVERIFY2(error.text().contains(QStringLiteral("Configuration file %1:").arg(path)),
                     qPrintable(error.text()));
            QVERIFY2(error.text().contains(fragment), qPrintable(error.text()));
        }
    }

    // The log names the files used and the settings the managed file takes from the user, not a value.
    void logNamesFilesNotValues() {
        // Both files set the secret, but only one sets the realm and only the other sets
        // googleClientId. So only the secret is overruled.
        QVERIFY(writeFile(AppConfig::userConfigPath(),
                          R"({"identityClientSecret": "user-secret-71", "identityRealm": "user-realm"})"));
        // The first XDG folder stays empty, so the search falls through to the managed file in the
        // second.
        QVERIFY(writeFile(managedIn(secondDir()),
                          R"({"identityClientSecret": "managed-secret-93", "googleClientId": "g"})"));
        testing::TestMessageLog log;
        QCOMPARE(AppConfig::fromFlavor().identityClientSecret.reveal(), QStringLiteral("managed-secret-93"));
        const QString all = log.messages().join(u'\n');
        QVERIFY2(all.contains(AppConfig::userConfigPath()), qPrintable(all));
        QVERIFY2(all.contains(managedIn(secondDir())), qPrintable(all));
        QVERIFY2(all.contains(AppConfig::compiledConfigName()), qPrintable(all));
        const QStringList overruled =
            log.messages().filter(QLatin1String("The managed configuration overrules the user's settings"));
        QCOMPARE(overruled.size(), 1);
        // The line ends with the names of the overruled settings, here identityClientSecret alone.
        QVERIFY2(overruled.first().endsWith(QLatin1String(" settings identityClientSecret")),
                 qPrintable(overruled.first()));
        // None of the three values may appear in any log line, including the realm, which is not a
        // secret.
        for (const char *value : {"user-secret-71", "managed-secret-93", "user-realm"})
            QVERIFY2(!all.contains(QLatin1String(value)), value);
    }

    // Streaming a SecretString into QDebug prints the '<secret>' marker in place of its text.
    void secretNeverShowsInDebugOutput() {
        QString text;
        QDebug(&text) << SecretString(QStringLiteral("hunter2"));
        QVERIFY(!text.contains(QLatin1String("hunter2")));
        QVERIFY(text.contains(QLatin1String("<secret>")));
    }

private:
    // The two XDG config folders under the temporary folder, in the order init lists them in
    // XDG_CONFIG_DIRS.
    QString firstDir() const { return m_dirs->filePath(QStringLiteral("first")); }
    QString secondDir() const { return m_dirs->filePath(QStringLiteral("second")); }
    // Where a managed file sits inside an XDG config folder: a fixed relative path appended to the
    // folder.
    static QString managedIn(const QString &dir) { return dir + QStringLiteral("/Corvane/config.json"); }

    // Recreated in each init and destroyed in cleanup, taking with it every file written under it.
    std::unique_ptr<QTemporaryDir> m_dirs;
};

// Builds a QCoreApplication for the run; no GUI is needed to read configuration.
QTEST_GUILESS_MAIN(TestAppConfig)
#include "tst_app_config.moc"
