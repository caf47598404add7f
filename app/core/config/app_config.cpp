/*
 * Builds an AppConfig from JSON texts. The compiled-in defaults must name every required setting,
 * and then each override overwrites the settings it names. Every key is looked up in one table of
 * setters, and each setter checks and converts its value, so an unknown key or a bad value stops
 * loading with a ConfigError that names the source. fromFlavor() and flavorSources() find the
 * files: the user's config.json, then the managed one. A missing file is skipped, while an
 * unreadable one fails.
 */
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
#include <QStringList>
#include <cmath>
#include <functional>
#include <map>

namespace corvane {

namespace {

[[noreturn]] void fail(const QString &where, const QString &what) {
    // Every message starts with the source's name, e.g. where "/etc/xdg/Corvane/config.json" gives
    // "Configuration file /etc/xdg/Corvane/config.json: …".
    throw ConfigError(QStringLiteral("Configuration file %1: %2").arg(where, what));
}

QString requireText(const QJsonValue &value, const QString &key, const QString &where) {
    // Text made only of whitespace counts as empty, and the stored value is trimmed, so "  realm "
    // becomes "realm".
    if (!value.isString() || value.toString().trimmed().isEmpty())
        fail(where, QStringLiteral("setting \"%1\" must be a non-empty text").arg(key));
    return value.toString().trimmed();
}

QString optionalText(const QJsonValue &value, const QString &key, const QString &where) {
    // Unlike requireText, "" is accepted here, but null or a number still fails.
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
    // The -1 is only a fallback for values that are not numbers, and isDouble() rejects those
    // anyway.
    const double seconds = value.toDouble(-1);
    // Both bounds are inclusive and fractions fail: with 1 to 600, the value 600 passes, while 0
    // and 90.5 fail.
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
    // The table is built once, on first use. Its keys are the only names apply() accepts, and
    // iterating it drives the check for missing settings. Each setter gets the key and the source
    // name for its error message.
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
             // Allowed range is 60 seconds up to one week (604800 seconds).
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
             // The value is wrapped at once, so debug output of the config shows a placeholder
             // instead of it.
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
    // A defaults source may leave these out. The struct's own values then stand: 30 and 60
    // seconds, and an empty serial number.
    return key == QLatin1String("developmentSerialNumber") ||
           key == QLatin1String("googleSignInTimeoutSeconds") ||
           key == QLatin1String("identityServerTimeoutSeconds");
}

QJsonObject parseObject(const AppConfig::Source &source) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(source.json, &error);
    // A syntax error reports Qt's message and the byte offset. A valid document whose top level is
    // an array or a single value is refused as well.
    if (error.error != QJsonParseError::NoError)
        fail(source.name,
             QStringLiteral("not valid JSON: %1 at offset %2").arg(error.errorString()).arg(error.offset));
    if (!document.isObject())
        fail(source.name, QStringLiteral("the top level must be a JSON object"));
    return document.object();
}

void apply(AppConfig &config, const AppConfig::Source &source, bool requireAll) {
    const QJsonObject object = parseObject(source);
    // Each value is checked as it is set, so an override is held to the same rules as the
    // defaults. The first bad or unknown key ends the whole load.
    for (auto it = object.begin(); it != object.end(); ++it) {
        const auto setting = settings().find(it.key());
        if (setting == settings().end())
            fail(source.name, QStringLiteral("unknown setting \"%1\"").arg(it.key()));
        // The setter overwrites the field, which is how a later source wins over an earlier one.
        setting->second(config, it.value(), it.key(), source.name);
    }
    // Only the defaults must be complete; an override may name any subset.
    if (requireAll) {
        for (const auto &[key, setter] : settings()) {
            if (!object.contains(key) && !isOptional(key))
                fail(source.name, QStringLiteral("setting \"%1\" is missing").arg(key));
        }
    }
}

// A link to nothing counts as present: a file someone placed that cannot be read stops the start
// with its name rather than being passed over.
bool isPresent(const QString &path) {
    const QFileInfo info(path);
    // isSymLink() catches a link whose target is gone, which exists() reports as false.
    return info.exists() || info.isSymLink();
}

std::optional<AppConfig::Source> readOverride(const QString &path) {
    // A missing file is normal and yields nothing; a file that is present but cannot be opened
    // fails with its path.
    if (!isPresent(path))
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(path, QStringLiteral("cannot be read: %1").arg(file.errorString()));
    return AppConfig::Source{path, file.readAll()};
}

QStringList settingNames(const AppConfig::Source &source) {
    // There is no error check here: this is used only on sources that fromSources() has already
    // parsed successfully.
    return QJsonDocument::fromJson(source.json).object().keys();
}

QByteArray readCompiledIn(const QString &resource) {
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly))
        throw ConfigError(QStringLiteral("The compiled-in configuration is missing from the application"));
    return file.readAll();
}

} // namespace

AppConfig AppConfig::fromSources(const Source &defaults, const QList<Source> &overrides) {
    AppConfig config;
    // Defaults come first with requireAll, then the overrides in list order, so the last override
    // naming a setting decides it.
    apply(config, defaults, true);
    for (const Source &source : overrides)
        apply(config, source, false);
    return config;
}

AppConfig AppConfig::fromSources(const Source &defaults, const std::optional<Source> &override) {
    // An absent override becomes an empty list, and a present one a list of one.
    return fromSources(defaults, override ? QList<Source>{*override} : QList<Source>{});
}

AppConfig::Sources AppConfig::flavorSources() {
    Sources sources{
        .defaults = {QStringLiteral("compiled in (%1)").arg(compiledConfigName()), compiledDefaults()},
        .overrides = {}};
    // The user's file goes before the managed one, as in fromFlavor(), so the managed file's
    // values are the ones in force.
    if (std::optional<Source> user = readOverride(userConfigPath())) {
        // Names are reworded only here, for a reader; fromFlavor() keeps the bare paths.
        user->name = QStringLiteral("the user's file %1").arg(user->name);
        sources.overrides << *user;
    }
    // An empty path means no managed file was found, so nothing is read.
    if (const QString managedPath = managedConfigPath(); !managedPath.isEmpty()) {
        if (std::optional<Source> managed = readOverride(managedPath)) {
            managed->name = QStringLiteral("the computer's managed file %1").arg(managed->name);
            sources.overrides << *managed;
        }
    }
    return sources;
}

QString AppConfig::userConfigPath() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
        .filePath(QStringLiteral("config.json"));
}

QString AppConfig::managedConfigPath() {
    // Fixed whatever the application's name, so administrators have one documented place.
    const QString relative = QStringLiteral("Corvane/config.json");
#if defined(Q_OS_MACOS)
    const QStringList dirs{QStringLiteral("/Library/Preferences")};
#elif defined(Q_OS_UNIX)
    QStringList dirs;
    // Most important first; relative entries are invalid there and left out.
    for (const QString &dir : qEnvironmentVariable("XDG_CONFIG_DIRS").split(u':', Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(dir))
            dirs << dir;
    }
    // A variable that is unset, or holds only relative entries, falls back to /etc/xdg.
    if (dirs.isEmpty())
        dirs << QStringLiteral("/etc/xdg");
#else
    // Other platforms have no managed location, so the loop below finds nothing and the result is
    // empty.
    const QStringList dirs;
#endif
    for (const QString &dir : dirs) {
        const QString path = QDir(dir).filePath(relative);
        // The first directory holding the file wins, and later ones are never read, even when that
        // first file then cannot be opened.
        if (isPresent(path))
            return path;
    }
    return {};
}

QByteArray AppConfig::compiledDefaults() {
    return readCompiledIn(QStringLiteral(":/corvane/config/compiled-in.json"));
}

QString AppConfig::compiledConfigName() {
    return QString::fromUtf8(readCompiledIn(QStringLiteral(":/corvane/config/compiled-in.name"))).trimmed();
}

AppConfig AppConfig::fromFlavor() {
    const Source compiled{QStringLiteral("%1 (compiled in)").arg(compiledConfigName()), compiledDefaults()};
    qCInfo(lcConfig, "Using the compiled-in configuration %s", qUtf8Printable(compiledConfigName()));
    const std::optional<Source> user = readOverride(userConfigPath());
    const QString managedPath = managedConfigPath();
    const std::optional<Source> managed = managedPath.isEmpty() ? std::nullopt : readOverride(managedPath);

    QList<Source> overrides;
    if (user)
        overrides << *user;
    if (managed)
        overrides << *managed;
    // This throws before any of the logging below, so a failed load never reports which overrides
    // it used.
    const AppConfig config = fromSources(compiled, overrides);

    if (user)
        qCInfo(lcConfig, "Using configuration overrides from %s", qUtf8Printable(user->name));
    if (managed) {
        qCInfo(lcConfig, "Using the computer's managed configuration from %s, ahead of the user's",
               qUtf8Printable(managed->name));
        if (user) {
            // Names only: a user wondering why an edit has no effect learns it here.
            QStringList overruled = settingNames(*user);
            const QStringList managedNames = settingNames(*managed);
            // Keeps only the names found in both files: user {apiBaseUrl, identityRealm} and
            // managed {apiBaseUrl} leave "apiBaseUrl".
            overruled.removeIf([&](const QString &name) { return !managedNames.contains(name); });
            if (!overruled.isEmpty())
                qCInfo(lcConfig, "The managed configuration overrules the user's settings %s",
                       qUtf8Printable(overruled.join(QStringLiteral(", "))));
        }
    }
    return config;
}

} // namespace corvane
