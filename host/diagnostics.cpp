/*
 * Builds the plain-text diagnostics report for a help desk. gatherDiagnostics collects the system,
 * desktop, secret store, proxy, configuration, connection and log-tail facts into
 * DiagnosticsFacts. diagnosticsText then renders those facts alone under headings, passing each
 * value through redactSecrets with the configured client secrets, and writeDiagnostics saves the
 * result readable by the owner only. ConnectionCauseHistory follows the connection feed so that
 * earlier reasons for being offline still appear in the report. The command-line path parses
 * `--diagnostics`, gathers with nothing but the log settings (so there is no connection section)
 * and maps the outcome to an exit code.
 */
#include "host/diagnostics.h"

#include "core/config/app_config.h"
#include "core/config/build_info.h"
#include "core/logging/secret_redaction.h"
#include "corvane_client/connection_summary.h"
#include "host/platform/file_secret_store.h"
#include "host/platform/keychain_secret_store.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QProcessEnvironment>
#include <QSaveFile>
#include <QSysInfo>
#include <QSystemTrayIcon>
#include <cstdio>

namespace corvane::host {

namespace {

// How much of the end of the log file goes into the report: 64 KiB.
constexpr qint64 kRecentLogBytes = 64 * 1024;
// The configuration key whose value is collected as a known secret and taken out of every value in
// the report.
const QString kSettingKey = QStringLiteral("identityClientSecret");

// The English text of a view's key; the key itself where no text is loaded.
QString textOf(const QString &key) {
    const QString text = qtTrId(qPrintable(key));
    return text.isEmpty() ? key : text;
}

QString proxyText(const QNetworkProxy &proxy) {
    // Host and port only: a proxy's user name and password stay out.
    const QString where = QStringLiteral("%1:%2").arg(proxy.hostName()).arg(proxy.port());
    // Each listed proxy type gets its own wording, and only real proxies show host and port. A
    // type not listed here falls through to the bare host and port.
    switch (proxy.type()) {
    case QNetworkProxy::NoProxy:
        return QStringLiteral("none (direct connection)");
    case QNetworkProxy::DefaultProxy:
        return QStringLiteral("the application's default");
    case QNetworkProxy::Socks5Proxy:
        return QStringLiteral("SOCKS5 proxy ") + where;
    case QNetworkProxy::HttpProxy:
        return QStringLiteral("HTTP proxy ") + where;
    case QNetworkProxy::HttpCachingProxy:
        return QStringLiteral("HTTP caching proxy ") + where;
    case QNetworkProxy::FtpCachingProxy:
        return QStringLiteral("FTP caching proxy ") + where;
    }
    return where;
}

// Reads the key from the defaults first and then from each override. Values are trimmed, blank
// ones are skipped and duplicates are kept. A source whose JSON is not an object adds nothing,
// because object() is empty in that case.
QStringList clientSecretsIn(const AppConfig::Sources &sources) {
    QStringList secrets;
    QList<AppConfig::Source> all{sources.defaults};
    all.append(sources.overrides);
    for (const AppConfig::Source &source : all) {
        const QString value = QJsonDocument::fromJson(source.json).object().value(kSettingKey).toString();
        if (!value.trimmed().isEmpty())
            secrets.append(value.trimmed());
    }
    return secrets;
}

// "Status", not "State": the redaction takes what follows "state:" for a credential.
QStringList connectionLines(const ConnectionSummary &connection) {
    // Signed out gives a single line and skips the cause, address and location.
    if (connection.state == ConnectionState::signedOut)
        return {QStringLiteral("Status: signed out; no connection is kept")};
    QStringList lines{QStringLiteral("Status: ") + textOf(connection.statusKey)};
    if (!connection.whyOfflineKey.isEmpty())
        lines.append(QStringLiteral("Cause: ") + textOf(connection.whyOfflineKey));
    if (!connection.ip.isEmpty())
        lines.append(QStringLiteral("IP address: ") + connection.ip);
    if (!connection.location.isEmpty())
        lines.append(QStringLiteral("Location: ") + connection.location);
    return lines;
}

} // namespace

// Connects to the feed first and then follows it once, so that a cause already present when the
// history is made is recorded too.
ConnectionCauseHistory::ConnectionCauseHistory(const ConnectionSummaryFeed &connection, int kept,
                                               QObject *parent)
    : QObject(parent), m_connection(connection), m_kept(kept) {
    QObject::connect(&m_connection, &ConnectionSummaryFeed::changed, this, &ConnectionCauseHistory::follow);
    follow();
}

// Records a cause only when the key changes. An empty key resets m_last, so the same cause
// returning later is recorded again: the keys "a", "", "a" give two entries, while "a", "a" gives
// one. The oldest entries are dropped beyond m_kept, so with a kept count of 0 the list stays
// empty.
void ConnectionCauseHistory::follow() {
    const QString key = m_connection.summary().whyOfflineKey;
    if (key == m_last)
        return;
    m_last = key;
    if (key.isEmpty())
        return;
    // The time is when the change was seen, in UTC, not when the connection changed.
    m_causes.append(QDateTime::currentDateTimeUtc().toString(Qt::ISODate) + QStringLiteral(": ") +
                    textOf(key));
    while (m_causes.size() > m_kept)
        m_causes.removeFirst();
}

// Every label/value line and every connection and cause line passes through `value`, so known
// secrets and whatever redactSecrets recognises are removed. A heading adds a blank line before
// its title.
QString diagnosticsText(const DiagnosticsFacts &facts) {
    QStringList out;
    const auto value = [&facts](const QString &text) {
        return redactSecrets(text, facts.knownSecrets);
    };
    const auto line = [&](const QString &label, const QString &text) {
        out.append(label + QStringLiteral(": ") + value(text));
    };
    const auto heading = [&out](const QString &title) {
        out.append(QString());
        out.append(QStringLiteral("== %1 ==").arg(title));
    };

    out.append(QStringLiteral("Corvane diagnostics"));
    line(QStringLiteral("Written (UTC)"), facts.time.toUTC().toString(Qt::ISODate));

    heading(QStringLiteral("Client"));
    line(QStringLiteral("Version"), QStringLiteral("%1 (build %2)").arg(facts.version, facts.buildNumber));

    heading(QStringLiteral("System"));
    line(QStringLiteral("Operating system"), facts.system);
    line(QStringLiteral("Desktop"), facts.desktop);
    line(QStringLiteral("Display platform"), facts.displayPlatform);
    line(QStringLiteral("Status area"),
         facts.statusArea ? QStringLiteral("available") : QStringLiteral("not available"));
    line(QStringLiteral("Secret store"), facts.secretStore);

    heading(QStringLiteral("Network"));
    line(QStringLiteral("Proxy mode"), facts.proxyMode);
    line(QStringLiteral("Proxy for the backend"), facts.backendProxy);

    heading(QStringLiteral("Configuration"));
    if (!facts.configurationProblem.isEmpty())
        line(QStringLiteral("Problem"), facts.configurationProblem);
    // Each part on its own: "identityClientSecret: (set)" would read as a credential as a whole.
    for (const SettingDescription &setting : facts.settings)
        out.append(QStringLiteral("%1: %2 (from %3)")
                       .arg(value(setting.name), value(setting.shown), value(setting.source)));

    heading(QStringLiteral("Connection"));
    for (const QString &text : facts.connection)
        out.append(value(text));
    if (facts.connectionCauses.isEmpty()) {
        out.append(QStringLiteral("Recent causes: none"));
    } else {
        out.append(QStringLiteral("Recent causes:"));
        for (const QString &cause : facts.connectionCauses)
            out.append(QStringLiteral("  ") + value(cause));
    }

    heading(QStringLiteral("Recent log"));
    line(QStringLiteral("Log file"), facts.logFile);
    // A log holding only whitespace is shown as "(empty)" rather than as blank lines.
    if (facts.recentLog.trimmed().isEmpty()) {
        out.append(QStringLiteral("(empty)"));
    } else {
        // Already redacted when written; the known secrets are taken out once more all the same.
        QString log = value(facts.recentLog);
        // One trailing newline is dropped so that the join below does not leave an empty line at
        // the end.
        if (log.endsWith(QLatin1Char('\n')))
            log.chop(1);
        out.append(log);
    }
    // The report always ends with exactly one newline after the last line.
    return out.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

LogFile::Settings clientLogSettings() {
    return LogFile::Settings{.folder = LogFile::defaultFolder()};
}

// Holds the store weakly, so the reporter does not keep it alive, and asks it again at each call.
// A store that is not a KeychainSecretStore, or one already destroyed, is reported as the file
// store.
std::function<QString()> secretStoreReporter(const std::shared_ptr<SecretStore> &store) {
    const std::weak_ptr<KeychainSecretStore> keychain = std::dynamic_pointer_cast<KeychainSecretStore>(store);
    return [keychain]() -> QString {
        const std::shared_ptr<KeychainSecretStore> known = keychain.lock();
        if (!known)
            return QStringLiteral("a file only this user can read");
        if (known->usesKeychain())
            return QStringLiteral("the desktop keyring");
        if (known->usesFallback())
            return QStringLiteral(
                "a file only this user can read (no desktop keyring answers; the log says why)");
        return QStringLiteral("not chosen yet (the keyring has not answered)");
    };
}

// On Unix other than macOS, a missing session bus means no keyring can be reached, so the file is
// named. Everywhere else the answer is the general rule. Both forms add whether the file at the
// default path exists.
QString secretStoreWithoutClient() {
    QString store;
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        store = QStringLiteral("a file only this user can read (there is no session bus for a keyring)");
    else
#endif
        store = QStringLiteral("the desktop keyring where one answers, else a file only this user can "
                               "read (the client's log says which)");
    const bool fileThere = QFileInfo::exists(FileSecretStore::defaultPath());
    return store + (fileThere ? QStringLiteral("; the private secrets file exists")
                              : QStringLiteral("; there is no private secrets file"));
}

// The facts are gathered in one pass, and diagnosticsText reads nothing else.
DiagnosticsFacts gatherDiagnostics(const DiagnosticsSources &sources) {
    DiagnosticsFacts facts;
    facts.time = QDateTime::currentDateTimeUtc();
    facts.version = build::version();
    facts.buildNumber = build::buildNumber();
    facts.system = QStringLiteral("%1 (%2 %3, %4)")
                       .arg(QSysInfo::prettyProductName(), QSysInfo::kernelType(), QSysInfo::kernelVersion(),
                            QSysInfo::currentCpuArchitecture());
    const QString desktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP");
    const QString session = qEnvironmentVariable("XDG_SESSION_TYPE");
    facts.desktop =
        (desktop.isEmpty() ? QStringLiteral("not named (XDG_CURRENT_DESKTOP is not set)") : desktop) +
        (session.isEmpty() ? QString() : QStringLiteral(", session type ") + session);
    facts.displayPlatform = QGuiApplication::platformName();
    facts.statusArea = QSystemTrayIcon::isSystemTrayAvailable();
    // A reporter supplied by the running client wins; without one, the answer is worked out from
    // this process alone.
    facts.secretStore = sources.secretStore ? sources.secretStore() : secretStoreWithoutClient();

    QUrl backend;
    // If reading the configuration throws, the message becomes the problem line. Settings are
    // rebuilt from the compiled defaults only when none were described before the throw. If
    // fromSources alone failed, the settings already read stay and the backend address stays
    // invalid.
    try {
        const AppConfig::Sources configSources = AppConfig::flavorSources();
        facts.knownSecrets = clientSecretsIn(configSources);
        facts.settings = describeSettings(configSources.defaults, configSources.overrides);
        backend = AppConfig::fromSources(configSources.defaults, configSources.overrides).backendHostUrl;
    } catch (const ConfigError &error) {
        facts.configurationProblem = QString::fromUtf8(error.what());
        if (facts.settings.isEmpty()) {
            try {
                const AppConfig::Source compiled{
                    QStringLiteral("compiled in (%1)").arg(AppConfig::compiledConfigName()),
                    AppConfig::compiledDefaults()};
                facts.knownSecrets = clientSecretsIn({compiled, {}});
                facts.settings = describeSettings(compiled, {});
            } catch (const ConfigError &) {
                // The problem above says enough.
            }
        }
    }

    const bool system = QNetworkProxyFactory::usesSystemConfiguration();
    facts.proxyMode =
        system ? QStringLiteral("the system's proxy settings")
               : QStringLiteral("the application's own (the system's proxy settings are not read)");
    QStringList variables;
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Only the names of the proxy variables are listed, matched case-insensitively on "_proxy",
    // because their values can carry credentials.
    for (const QString &name : environment.keys()) {
        if (name.endsWith(QLatin1String("_proxy"), Qt::CaseInsensitive))
            variables.append(name);
    }
    if (!variables.isEmpty())
        facts.proxyMode +=
            QStringLiteral("; set in the environment: ") + variables.join(QStringLiteral(", "));
    // The backend is invalid when the configuration failed. An empty proxy list from the factory
    // is shown as a direct connection.
    if (backend.isValid()) {
        const QList<QNetworkProxy> proxies = QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(backend));
        facts.backendProxy =
            proxies.isEmpty() ? proxyText(QNetworkProxy(QNetworkProxy::NoProxy)) : proxyText(proxies.first());
    } else {
        facts.backendProxy = QStringLiteral("not known (no backend address)");
    }

    // A missing feed means the report was written by a separate process, so the status line points
    // to the log instead.
    if (sources.connection) {
        facts.connection = connectionLines(sources.connection->summary());
    } else {
        facts.connection = {QStringLiteral("Status: not known here; this file was written apart from the "
                                           "running client (its recent log below shows what it saw)")};
    }
    if (sources.causes)
        facts.connectionCauses = sources.causes->causes();

    // The log is flushed before the tail is read, so lines still buffered in this process are
    // included.
    if (sources.flushLog)
        sources.flushLog();
    facts.logFile = sources.log.folder + QLatin1Char('/') + sources.log.fileName;
    facts.recentLog = LogFile::tail(sources.log, kRecentLogBytes);
    return facts;
}

// QSaveFile writes to a temporary file and replaces `path` only on commit, so a failed write
// leaves any earlier file as it was. The permissions are set before any text is written.
QString writeDiagnostics(const QString &path, const QString &text) {
    if (path.isEmpty())
        return QStringLiteral("no file was named");
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("%1 cannot be written: %2").arg(path, file.errorString());
    // Addresses and settings of this computer: for the user and whom they send it to.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(text.toUtf8());
    if (!file.commit())
        return QStringLiteral("%1 cannot be written: %2").arg(path, file.errorString());
    return {};
}

// Argument 0, the program, is skipped, and the first `--diagnostics` found decides the result. For
// example, "--diagnostics out.txt" and "--diagnostics=out.txt" both give "out.txt", "--diagnostics
// --verbose" gives an empty name with an error, and no option at all gives nothing.
std::optional<QString> diagnosticsFileArgument(const QStringList &arguments, QString *error) {
    const QString option = QStringLiteral("--diagnostics");
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        QString file;
        if (argument == option)
            file = i + 1 < arguments.size() ? arguments.at(i + 1) : QString();
        else if (argument.startsWith(option + QLatin1Char('=')))
            file = argument.mid(option.size() + 1);
        else
            continue;
        // A name starting with "--" is taken as the next option, not as the file to write.
        if (file.isEmpty() || file.startsWith(QLatin1String("--"))) {
            if (error)
                *error = QStringLiteral("--diagnostics needs the name of the file to write, for example "
                                        "\"corvane --diagnostics corvane-diagnostics.txt\"");
            return QString();
        }
        return file;
    }
    return std::nullopt;
}

// Works on raw argv because it runs before the application exists, and it matches the same two
// spellings as diagnosticsFileArgument; 14 is the length of "--diagnostics=". Setting DISPLAY,
// WAYLAND_DISPLAY or QT_QPA_PLATFORM means a display can be used, so the answer is false. Outside
// non-macOS Unix the answer is always false.
bool diagnosticsWithoutDisplay(int argc, char **argv) {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    if (!qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
        !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return false;
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--diagnostics") == 0 || qstrncmp(argv[i], "--diagnostics=", 14) == 0)
            return true;
    }
#else
    Q_UNUSED(argc);
    Q_UNUSED(argv);
#endif
    return false;
}

std::optional<int> runDiagnosticsCommand(const QStringList &arguments) {
    QString error;
    const std::optional<QString> file = diagnosticsFileArgument(arguments, &error);
    if (!file)
        return std::nullopt;
    if (file->isEmpty()) {
        std::fprintf(stderr, "Corvane: %s\n", qUtf8Printable(error));
        return 2;
    }
    // Read only: the running client's log file, lock and settings stay as they are.
    const QString failure =
        writeDiagnostics(*file, diagnosticsText(gatherDiagnostics({.log = clientLogSettings()})));
    if (!failure.isEmpty()) {
        std::fprintf(stderr, "Corvane cannot write the diagnostics: %s\n", qUtf8Printable(failure));
        return 1;
    }
    std::fprintf(stdout, "Diagnostics written to %s\n", qUtf8Printable(*file));
    return 0;
}

} // namespace corvane::host
