#include "app_config.h"

#include "core/config/url_policy.h"
#include "core/logging/log_categories.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStandardPaths>
#include <cmath>
#include <functional>
#include <map>

namespace corvane {

namespace {

[[noreturn]] void fail(const QString &where, const QString &what) {
    throw ConfigError(QStringLiteral("Configuration file %1: %2").arg(where, what));
}

QString requireText(const QJsonValue &value, const QString &key, const QString &where) {
    if (!value.isString() || value.toString().trimmed().isEmpty())
        fail(where, QStringLiteral("setting \"%1\" must be a non-empty text").arg(key));
    return value.toString().trimmed();
}

QString optionalText(const QJsonValue &value, const QString &key, const QString &where) {
    if (!value.isString())
        fail(where, QStringLiteral("setting \"%1\" must be a text (empty for none)").arg(key));
    return value.toString().trimmed();
}

QUrl requireUrl(const QJsonValue &value, const QString &key, const QString &where) {
    const QUrl url(requireText(value, key, where), QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        fail(where, QStringLiteral("setting \"%1\" must be an absolute http or https address").arg(key));
    }
    // Plain traffic to another computer can be read and changed on the way: tokens and the client
    // secret go over these.
    if (!isSecureOrLoopback(url))
        fail(where, QStringLiteral("setting \"%1\" must use https; plain http is only for this computer "
                                   "(127.0.0.1, ::1 or localhost)")
                        .arg(key));
    return url;
}

int requireSeconds(const QJsonValue &value, const QString &key, const QString &where, int least, int most) {
    const double seconds = value.toDouble(-1);
    if (!value.isDouble() || seconds < least || seconds > most || std::floor(seconds) != seconds)
        fail(where, QStringLiteral("setting \"%1\" must be a whole number of seconds from %2 to %3")
                        .arg(key)
                        .arg(least)
                        .arg(most));
    return int(seconds);
}

const std::map<QString,
               std::function<void(AppConfig &, const QJsonValue &, const QString &, const QString &)>> &
settings() {
    using Setter = std::function<void(AppConfig &, const QJsonValue &, const QString &, const QString &)>;
    static const std::map<QString, Setter> table = {
        {QStringLiteral("backendHostUrl"),
         [](AppConfig &c, const QJsonValue &v, const QString &k, const QString &w) {
             c.backendHostUrl = requireUrl(v, k, w);
         }},
        {QStringLiteral("apiBaseUrl"),
         [](AppConfig &c, const QJsonValue &v, const QString &k, const QString &w) {
             c.apiBaseUrl = requireUrl(v, k, w);
         }},
        {QStringLiteral("identityServerUrl"),
         [](AppConfig &c, const QJsonValue &v, const QString &k, const QString &w) {
             c.identityServerUrl = requireUrl(v, k, w);
         }},
        {QStringLiteral("updateFeedUrl"),
         [](AppConfig &c, const QJsonValue &v, const QString &k, const QString &w) {
             c.updateFeedUrl = requireUrl(v, k, w);
         }},
        {QStringLiteral("updateCheckIntervalSeconds"),
         [](AppConfig &c, const QJsonValue &v, const QString &k, const QString &w) {
             c.updateCheckIntervalSeconds = requireSeconds(v, k, w, 60, 7 * 24 * 3600);
         }},
        {QStringLiteral("identityRealm"),
         [](AppConfig &c, const QJsonValue &v, const QString &k, const QString &w) {
             c.identityRealm = requireText(v, k, w);
         }},
        {QStringLiteral("identityClientId"),
         [](AppConfig &c, const QJsonValue &v, const QString &k, const QString &w) {
             c.identityClientId = requireText(v, k, w);
         }},
        {QStringLiteral("identityClientSecret"),
         [](AppConfig &c, const QJsonValue &v, const QString &k, const QString &w) {
             c.identityClientSecret = SecretString(requireText(v, k, w));
         }},
        {QStringLiteral("googleClientId"),
         [](AppConfig &c, const QJsonValue &v, const QString &k, const QString &w) {
             c.googleClientId = requireText(v, k, w);
         }},
        {QStringLiteral("googleAuthorizationUrl"),
         [](AppConfig &c, const QJsonValue &v, const QString &k, const QString &w) {
             c.googleAuthorizationUrl = requireUrl(v, k, w);
         }},
        {QStringLiteral("googleUserInfoUrl"),
         [](AppConfig &c, const QJsonValue &v, const QString &k, const QString &w) {
             c.googleUserInfoUrl = requireUrl(v, k, w);
         }},
        {QStringLiteral("googleSignInTimeoutSeconds"),
         [](AppConfig &c, const QJsonValue &v, const QString &k, const QString &w) {
             c.googleSignInTimeoutSeconds = requireSeconds(v, k, w, 1, 600);
         }},
        {QStringLiteral("identityServerTimeoutSeconds"),
         [](AppConfig &c, const QJsonValue &v, const QString &k, const QString &w) {
             c.identityServerTimeoutSeconds = requireSeconds(v, k, w, 1, 600);
         }},
        {QStringLiteral("developmentSerialNumber"),
         [](AppConfig &c, const QJsonValue &v, const QString &k, const QString &w) {
             c.developmentSerialNumber = optionalText(v, k, w);
         }},
    };
    return table;
}

// Settings a production configuration leaves out.
bool isOptional(const QString &key) {
    return key == QLatin1String("developmentSerialNumber") ||
           key == QLatin1String("googleSignInTimeoutSeconds") ||
           key == QLatin1String("identityServerTimeoutSeconds");
}

QJsonObject parseObject(const AppConfig::Source &source) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(source.json, &error);
    if (error.error != QJsonParseError::NoError)
        fail(source.name,
             QStringLiteral("not valid JSON: %1 at offset %2").arg(error.errorString()).arg(error.offset));
    if (!document.isObject())
        fail(source.name, QStringLiteral("the top level must be a JSON object"));
    return document.object();
}

void apply(AppConfig &config, const AppConfig::Source &source, bool requireAll) {
    const QJsonObject object = parseObject(source);
    for (auto it = object.begin(); it != object.end(); ++it) {
        const auto setting = settings().find(it.key());
        if (setting == settings().end())
            fail(source.name, QStringLiteral("unknown setting \"%1\"").arg(it.key()));
        setting->second(config, it.value(), it.key(), source.name);
    }
    if (requireAll) {
        for (const auto &[key, setter] : settings()) {
            if (!object.contains(key) && !isOptional(key))
                fail(source.name, QStringLiteral("setting \"%1\" is missing").arg(key));
        }
    }
}

} // namespace

AppConfig AppConfig::fromSources(const Source &defaults, const std::optional<Source> &override) {
    AppConfig config;
    apply(config, defaults, true);
    if (override)
        apply(config, *override, false);
    return config;
}

QString AppConfig::userConfigPath() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
        .filePath(QStringLiteral("config.json"));
}

QByteArray AppConfig::compiledDefaults() {
    QFile file(QStringLiteral(":/corvane/config/development.json"));
    if (!file.open(QIODevice::ReadOnly))
        throw ConfigError(QStringLiteral("The compiled-in configuration is missing from the application"));
    return file.readAll();
}

AppConfig AppConfig::fromFlavor() {
    std::optional<Source> override;
    const QString path = userConfigPath();
    if (QFileInfo::exists(path)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            fail(path, QStringLiteral("cannot be read: %1").arg(file.errorString()));
        override = Source{path, file.readAll()};
        qCInfo(lcConfig, "Using configuration overrides from %s", qUtf8Printable(path));
    }
    return fromSources(Source{QStringLiteral("(compiled-in development settings)"), compiledDefaults()},
                       override);
}

} // namespace corvane
