#pragma once

// What the end-to-end suites share: the devstack on 127.0.0.1 with its control interface, a per-user
// folder set for the client, and helpers to start, read and stop processes.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrlQuery>

namespace corvane::e2e {

inline QJsonDocument call(QNetworkAccessManager &network, const QByteArray &verb, const QUrl &url,
                          const QJsonObject &body = {}) {
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    QNetworkReply *reply = network.sendCustomRequest(request, verb, QJsonDocument(body).toJson());
    QSignalSpy finished(reply, &QNetworkReply::finished);
    if (!reply->isFinished())
        finished.wait(10000);
    const QByteArray data = reply->readAll();
    reply->deleteLater();
    return QJsonDocument::fromJson(data);
}

// Reads the process's output into `output` until it holds `needle`, the process ends or time runs out.
inline bool waitForOutput(QProcess &process, QByteArray &output, const QByteArray &needle, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!output.contains(needle) && timer.elapsed() < timeoutMs) {
        process.waitForReadyRead(200);
        output += process.readAll();
        if (process.state() == QProcess::NotRunning)
            break;
    }
    output += process.readAll();
    return output.contains(needle);
}

// What a command-line tool said and how it ended (-1: it did not finish in time or crashed).
struct ToolRun {
    int exitCode = -1;
    QByteArray output;
};

inline ToolRun runTool(const QString &program, const QStringList &arguments, int timeoutMs = 20000,
                       const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(5000);
        return {-1, process.readAll() + "\n(did not finish in time)"};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAll()};
}

inline void stop(QProcess &process) {
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

// corvane-devstack on free ports of 127.0.0.1.
class Devstack {
public:
    // Starts it; false (with the reason in `error`) when it does not come up.
    bool start(const QString &binary, QString *error) {
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(binary,
                        {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--print-ports")});
        if (!m_process.waitForStarted(10000)) {
            *error = QStringLiteral("corvane-devstack did not start");
            return false;
        }
        QByteArray line;
        QElapsedTimer timer;
        timer.start();
        while (!line.contains('\n') && timer.elapsed() < 15000) {
            m_process.waitForReadyRead(200);
            line += m_process.readAllStandardOutput();
        }
        m_ports = QJsonDocument::fromJson(line.left(line.indexOf('\n'))).object();
        if (port("backend") <= 0) {
            *error = QString::fromUtf8(line + m_process.readAllStandardError());
            return false;
        }
        return true;
    }
    void stopAll() { stop(m_process); }

    int port(const char *server) const { return m_ports.value(QLatin1String(server)).toInt(); }
    QString base(const char *server) const {
        return QStringLiteral("http://127.0.0.1:%1/").arg(port(server));
    }
    QUrl control(const QString &path) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/_control/%2").arg(port("backend")).arg(path));
    }
    QJsonDocument control(const QByteArray &verb, const QString &path, const QJsonObject &body = {}) {
        return call(m_network, verb, control(path), body);
    }
    // The requests the stand-ins received, oldest first: only `server`'s and only on `path`, where given.
    QJsonArray requests(const QString &server = {}, const QString &path = {}) {
        QUrlQuery filter;
        if (!server.isEmpty())
            filter.addQueryItem(QStringLiteral("server"), server);
        if (!path.isEmpty())
            filter.addQueryItem(QStringLiteral("path"), path);
        QUrl url = control(QStringLiteral("requests"));
        url.setQuery(filter);
        return call(m_network, "GET", url).object().value(QStringLiteral("requests")).toArray();
    }
    qsizetype requestCount(const QString &server = {}, const QString &path = {}) {
        return requests(server, path).size();
    }
    // What the devstack wrote about the requests it served (one line each, no token values).
    QByteArray log() { return m_log += m_process.readAllStandardError() + m_process.readAllStandardOutput(); }

    // The client's settings, pointing at this devstack.
    QJsonObject clientConfig() const {
        return {
            {QStringLiteral("backendHostUrl"), base("backend")},
            {QStringLiteral("apiBaseUrl"), QString(base("backend") + QStringLiteral("api/"))},
            {QStringLiteral("identityServerUrl"), base("identity")},
            {QStringLiteral("updateFeedUrl"),
             QString(base("backend") + QStringLiteral("updates/appcast.xml"))},
            {QStringLiteral("googleAuthorizationUrl"),
             QString(base("google") + QStringLiteral("o/oauth2/v2/auth"))},
            {QStringLiteral("googleUserInfoUrl"),
             QString(base("google") + QStringLiteral("oauth2/v3/userinfo"))},
        };
    }

private:
    QProcess m_process;
    QJsonObject m_ports;
    QNetworkAccessManager m_network;
    QByteArray m_log;
};

// A per-user folder set (configuration, data, cache) for one client, as a fresh account would have.
class ClientHome {
public:
    bool isValid() const { return m_dir.isValid(); }
    QString path(const QString &relative) const { return m_dir.filePath(relative); }
    QString configDir() const { return path(QStringLiteral("config")); }
    QString dataDir() const { return path(QStringLiteral("data")); }
    QString stateDir() const { return path(QStringLiteral("state")); }
    // Where the client of this home writes its log file.
    QString logFile() const { return stateDir() + QStringLiteral("/Corvane/corvane.log"); }

    bool writeConfig(const QByteArray &json) const {
        const QString dir = configDir() + QStringLiteral("/Corvane/Corvane");
        QFile file(dir + QStringLiteral("/config.json"));
        return QDir().mkpath(dir) && file.open(QIODevice::WriteOnly) && file.write(json) == json.size();
    }
    bool writeConfig(const QJsonObject &config) const { return writeConfig(QJsonDocument(config).toJson()); }

    // The environment a client of this home runs with: offscreen unless a display is wanted, and no
    // desktop keyring, so secrets go to the private file of the data folder.
    QProcessEnvironment environment(bool display = false) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (!display || !env.contains(QStringLiteral("DISPLAY")))
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        else
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), configDir());
        env.insert(QStringLiteral("XDG_DATA_HOME"), dataDir());
        env.insert(QStringLiteral("XDG_CACHE_HOME"), path(QStringLiteral("cache")));
        env.insert(QStringLiteral("XDG_STATE_HOME"), stateDir());
        env.remove(QStringLiteral("QT_MESSAGE_PATTERN"));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        return env;
    }

    // The private secrets file and the plain preferences of the client, as it left them.
    QJsonObject secrets() const {
        QFile file(dataDir() + QStringLiteral("/Corvane/Corvane/secrets.json"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }
    QByteArray preferencesText() const {
        QFile file(configDir() + QStringLiteral("/Corvane/Corvane.conf"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    QTemporaryDir m_dir;
};

} // namespace corvane::e2e
