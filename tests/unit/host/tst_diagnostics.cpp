/*
 * Tests the diagnostics report from end to end: how each setting is described with its source and
 * redacted, and how the gathered facts become sectioned text without any credential. It also
 * covers writing that text to a file readable only by its owner, or returning a reason when the
 * write fails. Further cases cover the connection section and its recent causes, a
 * DiagnosticsExport that accepts only local files through an attached writer, the status-area menu
 * entry that offers the export, and parsing of the --diagnostics option. Helpers write and read
 * files, check section order, and set environment variables for one test, restoring them when it
 * ends.
 */
#include "connection_fixtures.h"
#include "core/config/config_description.h"
#include "core/logging/log_file.h"
#include "core/platform/diagnostics_export.h"
#include "corvane_client/connection_summary.h"
#include "features/general/connection_data_view_mapper.h"
#include "features/general/connection_status_feed.h"
#include "host/diagnostics.h"
#include "host/status_tray.h"
#include "host/tray_diagnostics.h"
#include "planted_secrets.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>

using namespace corvane;
using namespace corvane::host;
using namespace corvane::testing;

namespace {

// The report's headings in their required order; verifySections looks for each one on a line of
// its own.
const QStringList kSections{QStringLiteral("== Client =="),     QStringLiteral("== System =="),
                            QStringLiteral("== Network =="),    QStringLiteral("== Configuration =="),
                            QStringLiteral("== Connection =="), QStringLiteral("== Recent log ==")};

// Wraps a JSON object as a named configuration source whose bytes are the object's JSON text.
AppConfig::Source configSource(const QString &name, const QJsonObject &object) {
    return {name, QJsonDocument(object).toJson()};
}

// Returns an empty array when the file cannot be opened, so a missing file reads as no content.
QByteArray contentsOf(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the parent directories first; returns true only when every byte was written.
bool writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    return QDir().mkpath(QFileInfo(path).absolutePath()) && file.open(QIODevice::WriteOnly) &&
           file.write(bytes) == bytes.size();
}

// Sections in order, each heading on a line of its own.
void verifySections(const QString &text) {
    // Each heading must be found after the previous one. A missing heading gives -1, which is
    // never greater than last, so it fails as well. Because a newline must come first, no heading
    // may open the text.
    qsizetype last = -1;
    for (const QString &section : kSections) {
        const qsizetype at = text.indexOf(QLatin1Char('\n') + section + QLatin1Char('\n'));
        QVERIFY2(at > last, qPrintable(section + QStringLiteral(" missing or out of order in:\n") + text));
        last = at;
    }
}

// Saves each variable's old value, and whether it existed, before overwriting it. The destructor
// restores them in reverse order, so a variable set twice returns to its value from before the
// first set.
class ScopedEnvironment {
public:
    void set(const char *name, const QByteArray &value) {
        // Only the name pointer is stored, so the name must outlive this object; the tests pass
        // string literals.
        m_saved.append({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
        qputenv(name, value);
    }
    ~ScopedEnvironment() {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->wasSet)
                qputenv(it->name, it->value);
            else
                qunsetenv(it->name);
        }
    }

private:
    struct Saved {
        const char *name;
        QByteArray value;
        bool wasSet;
    };
    QList<Saved> m_saved;
};

} // namespace

class TestDiagnostics : public QObject {
    Q_OBJECT

    ConnectionStatusFeed m_feed;
    // Built on m_feed, which is declared first and so is constructed before this feed is given it.
    ConnectionSummaryFeed m_connection{m_feed};

private Q_SLOTS:
    // Qt's standard paths use these names, which puts the user's configuration at
    // Corvane/Corvane/config.json under XDG_CONFIG_HOME, as the file tests below expect.
    void initTestCase() {
        QCoreApplication::setOrganizationName(QStringLiteral("Corvane"));
        QCoreApplication::setApplicationName(QStringLiteral("Corvane"));
    }

    // Each row names a setting together with the value and source its description must show; the
    // test body layers the sources compiled in, user, broken and managed.
    void settingsNameTheirSource_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("source");
        // identityRealm is set only in the compiled-in source, so that source is named.
        QTest::newRow("kept from the defaults")
            << QStringLiteral("identityRealm") << QStringLiteral("corvane") << QStringLiteral("compiled in");
        // The user's 7200 replaces the compiled-in 3600, and the number is shown as text.
        QTest::newRow("number") << QStringLiteral("updateCheckIntervalSeconds") << QStringLiteral("7200")
                                << QStringLiteral("user");
        // The user's address carries credentials before the host and a token in its query; both
        // become [redacted], while the host and path stay visible.
        QTest::newRow("address without credentials")
            << QStringLiteral("backendHostUrl")
            << QStringLiteral("https://[redacted]@backend.example.com/base?[redacted]")
            << QStringLiteral("user");
        // updateFeedUrl is set in all three sources with values, and the managed value is the one
        // shown.
        QTest::newRow("managed wins over the user")
            << QStringLiteral("updateFeedUrl") << QStringLiteral("https://updates.example.com/appcast.xml")
            << QStringLiteral("managed");
        // A secret setting is shown only as (set), even when its managed value is built around the
        // known secret.
        QTest::newRow("client secret")
            << QStringLiteral("identityClientSecret") << QStringLiteral("(set)") << QStringLiteral("managed");
        // googleClientId is not a secret by name, but its value is a planted secret, so it is
        // still shown only as (set).
        QTest::newRow("a value that looks like a token")
            << QStringLiteral("googleClientId") << QStringLiteral("(set)") << QStringLiteral("user");
        // A name the client does not know is still listed, marked as not a setting, and given the
        // source that holds it.
        QTest::newRow("unknown name")
            << QStringLiteral("backendHost")
            << QStringLiteral("https://typo.example.com (not a setting of this client)")
            << QStringLiteral("user");
    }
    void settingsNameTheirSource() {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        QFETCH(QString, source);
        // The first argument is the compiled-in base, and the list layers the other sources over
        // it. The source named broken holds cut-off JSON, and the other sources must still be
        // described.
        const QList<SettingDescription> settings = describeSettings(
            configSource(QStringLiteral("compiled in"),
                         {{QStringLiteral("identityRealm"), QStringLiteral("corvane")},
                          {QStringLiteral("identityClientSecret"), kClientSecret},
                          {QStringLiteral("backendHostUrl"), QStringLiteral("https://backend.example.com")},
                          {QStringLiteral("updateFeedUrl"), QStringLiteral("https://feed.example.com/a.xml")},
                          {QStringLiteral("updateCheckIntervalSeconds"), 3600}}),
            {configSource(
                 QStringLiteral("user"),
                 {{QStringLiteral("updateCheckIntervalSeconds"), 7200},
                  {QStringLiteral("backendHostUrl"),
                   QStringLiteral("https://mira:%1@backend.example.com/base?refresh_token=Zr8Yq4Vt2Wx6")
                       .arg(kClientSecret)},
                  {QStringLiteral("updateFeedUrl"), QStringLiteral("https://user.example.com/a.xml")},
                  {QStringLiteral("googleClientId"), plantedSecrets().first().secret},
                  {QStringLiteral("backendHost"), QStringLiteral("https://typo.example.com")}}),
             {QStringLiteral("broken"), QByteArrayLiteral("{\"identityRealm\": ")},
             configSource(QStringLiteral("managed"),
                          {{QStringLiteral("updateFeedUrl"),
                            QStringLiteral("https://updates.example.com/appcast.xml")},
                           {QStringLiteral("identityClientSecret"),
                            QStringLiteral("rotated-%1").arg(kClientSecret)}})});
        const auto found =
            std::find_if(settings.begin(), settings.end(),
                         [&](const SettingDescription &setting) { return setting.name == name; });
        QVERIFY2(found != settings.end(), qPrintable(name));
        QCOMPARE(found->shown, shown);
        QCOMPARE(found->source, source);
        // Apart from the row's own setting, no shown value may contain the client secret, which
        // also covers the rotated managed value that embeds it.
        for (const SettingDescription &setting : settings)
            QVERIFY2(!setting.shown.contains(kClientSecret), qPrintable(setting.name));
    }

    // One row per planted secret: a text that carries it, and the secret itself.
    void textHasItsSectionsAndNoSecret_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("secret");
        for (const PlantedSecret &planted : plantedSecrets())
            QTest::newRow(planted.name) << planted.text << planted.secret;
    }
    // Whatever part of the facts carries a credential, the text does not.
    void textHasItsSectionsAndNoSecret() {
        QFETCH(QString, text);
        QFETCH(QString, secret);
        // The same text goes into every free-text field, so each section must keep the secret out,
        // not only the log.
        DiagnosticsFacts facts;
        // The fixed UTC time fixes the report's second line, which is checked below.
        facts.time = QDateTime(QDate(2026, 3, 1), QTime(10, 15, 30), Qt::UTC);
        facts.version = QStringLiteral("1.0.0");
        facts.buildNumber = QStringLiteral("7");
        facts.system = QStringLiteral("Debian GNU/Linux 12 (bookworm)");
        facts.desktop = QStringLiteral("GNOME");
        facts.displayPlatform = QStringLiteral("xcb");
        facts.statusArea = true;
        facts.secretStore = QStringLiteral("the desktop keyring");
        facts.proxyMode = QStringLiteral("the system's proxy settings");
        facts.backendProxy = QStringLiteral("HTTP proxy proxy.example.com:3128");
        facts.configurationProblem = text;
        facts.settings = {{.name = QStringLiteral("developmentSerialNumber"), .shown = text, .source = text}};
        facts.connection = {QStringLiteral("Status: ") + text};
        facts.connectionCauses = {text};
        facts.logFile = QStringLiteral("/home/mira/.local/state/Corvane/corvane.log");
        facts.recentLog = text + QLatin1Char('\n');
        // The report is given the client secret as a known value to keep out of the text.
        facts.knownSecrets = {kClientSecret};

        const QString report = diagnosticsText(facts);
        verifySections(report);
        QVERIFY2(!report.contains(secret), qPrintable(report));
        QVERIFY(
            report.startsWith(QStringLiteral("Corvane diagnostics\nWritten (UTC): 2026-03-01T10:15:30Z\n")));
        // Each line must stand on its own line. A true statusArea reads as available, and the
        // version and build number are joined as the version followed by the build in parentheses.
        for (const QString &line :
             {QStringLiteral("Version: 1.0.0 (build 7)"), QStringLiteral("Status area: available"),
              QStringLiteral("Display platform: xcb"),
              QStringLiteral("Proxy for the backend: HTTP proxy proxy.example.com:3128"),
              QStringLiteral("Secret store: the desktop keyring")})
            QVERIFY2(report.contains(QLatin1Char('\n') + line + QLatin1Char('\n')), qPrintable(line));
    }

    // The whole way in this process: the user's configuration and the log file as the client wrote
    // them, gathered and written to a file.
    void writtenFileHoldsNoPlantedSecret() {
        // Both XDG variables point into the temporary directory, so gathering finds only the
        // configuration written here; ScopedEnvironment restores them when the test ends.
        QTemporaryDir home;
        ScopedEnvironment environment;
        environment.set("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
        environment.set("XDG_CONFIG_DIRS", home.filePath(QStringLiteral("etc")).toUtf8());
        const QJsonObject userConfig{{QStringLiteral("identityClientSecret"), kClientSecret},
                                     {QStringLiteral("backendHostUrl"),
                                      QStringLiteral("http://127.0.0.1:47080/?refresh_token=Zr8Yq4Vt2Wx6")}};
        QVERIFY(writeFile(home.filePath(QStringLiteral("config/Corvane/Corvane/config.json")),
                          QJsonDocument(userConfig).toJson()));

        // The log lives in the temporary state folder, and the client secret is registered with it
        // before the planted texts are written.
        LogFile log({.folder = home.filePath(QStringLiteral("state/Corvane"))});
        log.addKnownSecret(kClientSecret);
        QVERIFY(log.open());
        for (const PlantedSecret &planted : plantedSecrets())
            QVERIFY(log.write(QtWarningMsg, "corvane.auth", planted.text));

        // flushLog lets gathering push buffered log lines to the file before it reads the recent
        // log, so the planted writes are included.
        DiagnosticsSources sources{.log = log.settings()};
        sources.flushLog = [&log] {
            log.flush();
        };
        const QString path = home.filePath(QStringLiteral("diagnostics.txt"));
        // An empty string from writeDiagnostics means the file was written.
        QCOMPARE(writeDiagnostics(path, diagnosticsText(gatherDiagnostics(sources))), QString());

        const QString written = QString::fromUtf8(contentsOf(path));
        verifySections(written);
        // Each planted case names the secret that must be gone and a part of its text that must
        // remain, so the redaction removes only the secret.
        for (const PlantedSecret &planted : plantedSecrets()) {
            QVERIFY2(!written.contains(planted.secret), planted.name);
            QVERIFY2(written.contains(planted.kept), planted.name);
        }
        // The token in the configured backend address must not survive anywhere in the file.
        QVERIFY(!written.contains(QStringLiteral("Zr8Yq4Vt2Wx6")));
        // The source of a setting from the user's configuration is named as the user's file.
        QVERIFY2(written.contains(QStringLiteral("identityClientSecret: (set) (from the user's file ")),
                 qPrintable(written));
        QVERIFY(written.contains(QStringLiteral("backendHostUrl: http://127.0.0.1:47080/?[redacted]")));
        QVERIFY(written.contains(QStringLiteral("Log file: ") + log.path()));
        // The mask keeps Qt's owner, group and other permission bits; the file must grant the
        // owner read and write and nothing to the group or to others.
        QCOMPARE(QFileInfo(path).permissions() & QFileDevice::Permissions(0x7077),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    // A configuration the client would refuse is named, and its settings still listed.
    void badConfigurationIsNamed() {
        // The identity server address uses http, which the client refuses; the facts must give
        // that reason while still listing the settings.
        QTemporaryDir home;
        ScopedEnvironment environment;
        environment.set("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
        environment.set("XDG_CONFIG_DIRS", home.filePath(QStringLiteral("etc")).toUtf8());
        QVERIFY(writeFile(home.filePath(QStringLiteral("config/Corvane/Corvane/config.json")),
                          QByteArrayLiteral("{\"identityServerUrl\": \"http://id.example.org/\", "
                                            "\"identityClientSecret\": \"tomato-harbour-42\"}")));
        // The log folder does not exist, so no log lines are found.
        const DiagnosticsFacts facts =
            gatherDiagnostics({.log = {.folder = home.filePath(QStringLiteral("none"))}});
        QVERIFY2(facts.configurationProblem.contains(QStringLiteral("must use https")),
                 qPrintable(facts.configurationProblem));
        QVERIFY(!facts.settings.isEmpty());
        const QString text = diagnosticsText(facts);
        QVERIFY(!text.contains(kClientSecret));
        QVERIFY(text.contains(QStringLiteral("Problem: Configuration file ")));
        // The log section still starts with its heading and the log file line when no log was
        // read.
        QVERIFY(text.contains(QStringLiteral("Recent log ==\nLog file: ")));
    }

    // The feed is shared with other tests, so it is cleared first; the history has room for two
    // causes.
    void connectionShowsStateAndRecentCauses() {
        auto &feed = m_feed;
        feed.clear();
        ConnectionCauseHistory history(m_connection, 2);
        // Of the views fed here, the history must end holding a server error and then a lack of
        // network, in that order.
        feed.setSignedIn(true);
        feed.setView(
            ConnectionDataView(dataOf(ConnectivityKind::none, ServerConnectionStatus::waitingToRetry)));
        feed.setView(ConnectionDataView(
            dataOf(ConnectivityKind::wifi, ServerConnectionStatus::connected, someConnectionData())));
        feed.setView(ConnectionDataView(
            dataOf(ConnectivityKind::wifi, ServerConnectionStatus::connected, std::nullopt, true)));
        feed.setView(
            ConnectionDataView(dataOf(ConnectivityKind::none, ServerConnectionStatus::disconnected)));

        const QStringList causes = history.causes();
        QCOMPARE(causes.size(), 2);
        QVERIFY2(causes.at(0).endsWith(QStringLiteral("whyOffline.serverError")), qPrintable(causes.at(0)));
        QVERIFY2(causes.at(1).endsWith(QStringLiteral("whyOffline.noNetwork")), qPrintable(causes.at(1)));

        // Back online with connection data, so the gathered lines carry the address from
        // someConnectionData.
        feed.setView(ConnectionDataView(
            dataOf(ConnectivityKind::wifi, ServerConnectionStatus::connected, someConnectionData())));
        DiagnosticsSources sources{
            .log = {.folder = QDir::tempPath() + QStringLiteral("/no-such-corvane-log")}};
        sources.connection = &m_connection;
        sources.causes = &history;
        const DiagnosticsFacts facts = gatherDiagnostics(sources);
        QVERIFY2(facts.connection.contains(QStringLiteral("IP address: 203.0.113.7")),
                 qPrintable(facts.connection.join(QLatin1Char('\n'))));
        // The gathered causes must be the history's causes, unchanged.
        QCOMPARE(facts.connectionCauses, causes);
        // Readable as written: no label of the section reads as a credential's name.
        const QString text = diagnosticsText(facts);
        // The status appears as its key text, and the address follows on the next line.
        QVERIFY2(text.contains(QStringLiteral(
                     "\nStatus: generalScreen.connectedToTheServer\nIP address: 203.0.113.7\n")),
                 qPrintable(text));
        // After clearing the feed, signed in is no longer set, and the first connection line must
        // say so.
        feed.clear();
        QCOMPARE(gatherDiagnostics(sources).connection.first(),
                 QStringLiteral("Status: signed out; no connection is kept"));
    }

    // A plain file sits where a directory is needed, so the path cannot be made; the reason starts
    // with the path, and no file is left behind.
    void unwritableFileGivesAReason() {
        QTemporaryDir dir;
        QFile blocker(dir.filePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString path = dir.filePath(QStringLiteral("blocker/diagnostics.txt"));
        const QString reason = writeDiagnostics(path, QStringLiteral("text"));
        QVERIFY2(reason.startsWith(path + QStringLiteral(" cannot be written: ")), qPrintable(reason));
        QVERIFY(!QFile::exists(path));
        // An empty path gives its own reason instead of trying to write.
        QCOMPARE(writeDiagnostics(QString(), QStringLiteral("text")), QStringLiteral("no file was named"));
    }

    // The window's menu and the status area's both go through one export: a local file, or a reason.
    void exportWritesOnlyLocalFiles_data() {
        // Each row holds the target, whether a writer is attached, and the reason save must
        // return, which is empty on success.
        QTest::addColumn<QUrl>("file");
        QTest::addColumn<bool>("attached");
        QTest::addColumn<QString>("reason");
        QTest::newRow("local file") << QUrl::fromLocalFile(QStringLiteral("/tmp/d.txt")) << true << QString();
        QTest::newRow("remote address")
            << QUrl(QStringLiteral("https://example.com/d.txt")) << true
            << QStringLiteral("Diagnostics can only be saved to a file on this computer.");
        QTest::newRow("nothing attached") << QUrl::fromLocalFile(QStringLiteral("/tmp/d.txt")) << false
                                          << QStringLiteral("Diagnostics cannot be written now.");
        QTest::newRow("writer fails") << QUrl::fromLocalFile(QStringLiteral("/full/d.txt")) << true
                                      << QStringLiteral("/full/d.txt cannot be written: disk full");
    }
    void exportWritesOnlyLocalFiles() {
        QFETCH(QUrl, file);
        QFETCH(bool, attached);
        QFETCH(QString, reason);
        DiagnosticsExport diagnostics(nullptr);
        QStringList written;
        // Without attach, isAvailable stays false, and save returns a reason without reaching any
        // writer.
        if (attached)
            diagnostics.attach([&written](const QString &path) {
                written.append(path);
                return path.startsWith(QStringLiteral("/full/"))
                           ? path + QStringLiteral(" cannot be written: disk full")
                           : QString();
            });
        QCOMPARE(diagnostics.isAvailable(), attached);
        QSignalSpy failed(&diagnostics, &DiagnosticsExport::failed);
        QSignalSpy saved(&diagnostics, &DiagnosticsExport::saved);
        QCOMPARE(diagnostics.save(file), reason);
        // Exactly one of failed and saved fires, and failed carries the same reason that save
        // returns.
        QCOMPARE(failed.size(), reason.isEmpty() ? 0 : 1);
        QCOMPARE(saved.size(), reason.isEmpty() ? 1 : 0);
        if (!reason.isEmpty())
            QCOMPARE(failed.first().first().toString(), reason);
        // The writer runs only when one is attached and the target is a local file.
        QCOMPARE(written.size(), attached && file.isLocalFile() ? 1 : 0);
        // Whatever happened, the suggested target is a local file with the diagnostics prefix.
        QVERIFY(diagnostics.suggestedFile().isLocalFile());
        QVERIFY(diagnostics.suggestedFile().fileName().startsWith(QStringLiteral("corvane-diagnostics-")));
    }

    void statusAreaMenuSavesDiagnostics_data() {
        QTest::addColumn<QString>("chosen");
        QTest::newRow("a file chosen") << QStringLiteral("/tmp/help/diagnostics.txt");
        QTest::newRow("cancelled") << QString();
    }
    void statusAreaMenuSavesDiagnostics() {
        QFETCH(QString, chosen);
        // With the callback answering true, the tray has an icon whose menu can hold the entry.
        StatusTray tray(m_connection, [] { return true; });
        QVERIFY(tray.icon());
        DiagnosticsExport diagnostics(nullptr);
        QStringList written;
        diagnostics.attach([&written](const QString &path) {
            written.append(path);
            return QString();
        });
        QString suggested;
        // The chooser receives the suggested name and returns the path picked; an empty string
        // stands for cancelling, and then nothing is written.
        QAction *const action = offerSaveDiagnostics(tray, diagnostics, [&](const QString &offered) {
            suggested = offered;
            return chosen;
        });
        QVERIFY(action);
        QVERIFY(!action->text().isEmpty());
        // Above Quit, which stays last.
        const QList<QAction *> entries = tray.icon()->contextMenu()->actions();
        // The new entry is next to last, so Quit remains the final item.
        QCOMPARE(entries.indexOf(action), entries.size() - 2);
        // Triggering runs the chooser and the writer before the checks below.
        action->trigger();
        QVERIFY(suggested.endsWith(QStringLiteral(".txt")));
        QCOMPARE(written, chosen.isEmpty() ? QStringList() : QStringList{chosen});
    }

    void noStatusAreaNoEntry() {
        // With the callback answering false there is no status area, so no entry is added and
        // nullptr comes back.
        StatusTray tray(m_connection, [] { return false; });
        DiagnosticsExport diagnostics(nullptr);
        QCOMPARE(offerSaveDiagnostics(tray, diagnostics, [](const QString &) { return QString(); }), nullptr);
    }

    // The first argument is the program name, so an option counts only after it. Per these rows,
    // the file may follow as the next argument or after an equals sign. An option in its place
    // gives an empty file name.
    void commandLineNamesTheFile_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<QString>("file");
        QTest::newRow("absent") << QStringList{QStringLiteral("corvane"), QStringLiteral("--autostart")}
                                << false << QString();
        QTest::newRow("with a file") << QStringList{QStringLiteral("corvane"),
                                                    QStringLiteral("--diagnostics"),
                                                    QStringLiteral("out.txt")}
                                     << true << QStringLiteral("out.txt");
        QTest::newRow("joined") << QStringList{QStringLiteral("corvane"),
                                               QStringLiteral("--diagnostics=out.txt")}
                                << true << QStringLiteral("out.txt");
        QTest::newRow("no file") << QStringList{QStringLiteral("corvane"), QStringLiteral("--diagnostics")}
                                 << true << QString();
        QTest::newRow("another option instead")
            << QStringList{QStringLiteral("corvane"), QStringLiteral("--diagnostics"),
                           QStringLiteral("--replace")}
            << true << QString();
        QTest::newRow("program name only")
            << QStringList{QStringLiteral("--diagnostics")} << false << QString();
    }
    void commandLineNamesTheFile() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, asked);
        QFETCH(QString, file);
        QString error;
        // error is filled when the option is present without a file name.
        const std::optional<QString> found = diagnosticsFileArgument(arguments, &error);
        QCOMPARE(found.has_value(), asked);
        // When the option is absent there is no file and no error to check.
        if (!asked)
            return;
        QCOMPARE(*found, file);
        // The error is empty exactly when a file name was found.
        QCOMPARE(error.isEmpty(), !file.isEmpty());
    }
};

QTEST_MAIN(TestDiagnostics)
#include "tst_diagnostics.moc"
