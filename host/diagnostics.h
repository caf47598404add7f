#pragma once

#include "core/config/config_description.h"
#include "core/logging/log_file.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace corvane {
class ConnectionSummaryFeed;
class SecretStore;
} // namespace corvane

namespace corvane::host {

// The last reasons the General tab gave for not being fully connected, with their times, so that a
// report written after the connection came back still says what happened. Follows the feed, reads only.
class ConnectionCauseHistory final : public QObject {
    Q_OBJECT

public:
    explicit ConnectionCauseHistory(const ConnectionSummaryFeed &connection, int kept = 10,
                                    QObject *parent = nullptr);

    // "time (UTC): reason", oldest first.
    QStringList causes() const { return m_causes; }

private:
    void follow();

    const ConnectionSummaryFeed &m_connection;
    int m_kept;
    QString m_last;
    QStringList m_causes;
};

// Everything the diagnostics file says, gathered once; the text is made from this alone.
struct DiagnosticsFacts {
    QDateTime time;
    QString version;
    QString buildNumber;
    QString system;
    QString desktop;
    QString displayPlatform;
    bool statusArea = false;
    QString secretStore;
    QString proxyMode;
    QString backendProxy;
    // Why the configuration cannot be read; empty when it can.
    QString configurationProblem;
    QList<SettingDescription> settings;
    // What the General tab shows now, one line each; empty when this process has no connection.
    QStringList connection;
    QStringList connectionCauses;
    QString logFile;
    QString recentLog;
    // Removed wherever they appear (the configured client secret).
    QStringList knownSecrets;
};

// Plain text under headings, for a help desk; every value is redacted.
QString diagnosticsText(const DiagnosticsFacts &facts);

// Where the facts come from in this process.
struct DiagnosticsSources {
    LogFile::Settings log = {};
    // The client's own state; null when the file is written without a running client here.
    const ConnectionSummaryFeed *connection = nullptr;
    const ConnectionCauseHistory *causes = nullptr;
    // Which store the secrets go to, as this process knows it.
    std::function<QString()> secretStore = {};
    // Made for the whole log, to cut before reading the tail.
    std::function<void()> flushLog = {};
};

DiagnosticsFacts gatherDiagnostics(const DiagnosticsSources &sources);

// The log file's place and bounds in the client.
LogFile::Settings clientLogSettings();

// Which store the client's secrets go to, as `store` knows it by now; read each time.
std::function<QString()> secretStoreReporter(const std::shared_ptr<SecretStore> &store);
// The same for a process that has not asked the keyring itself.
QString secretStoreWithoutClient();

// Writes `text` to `path` (0600). Empty on success, else the reason.
QString writeDiagnostics(const QString &path, const QString &text);

// The `--diagnostics FILE` start: the file's name when the arguments ask for one; an empty name, with
// `error` saying why, when the option comes without a file.
std::optional<QString> diagnosticsFileArgument(const QStringList &arguments, QString *error);

// Asked for --diagnostics where no display can be reached (neither DISPLAY nor WAYLAND_DISPLAY, and no
// platform chosen): the file is then written without one. Read before the application exists.
bool diagnosticsWithoutDisplay(int argc, char **argv);

// `corvane --diagnostics FILE`: writes the file without a window or the running client's lock and
// gives the exit code (0 written, 1 not written, 2 no file named, each with a line on standard error).
// Nothing when the arguments do not ask for it.
std::optional<int> runDiagnosticsCommand(const QStringList &arguments);

} // namespace corvane::host
