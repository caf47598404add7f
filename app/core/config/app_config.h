#pragma once

#include "core/config/secret_string.h"
#include "core/exceptions/corvane_error.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

namespace corvane {

class ConfigError : public CorvaneError {
public:
    using CorvaneError::CorvaneError;
};

// Deployment settings, read once at start.
struct AppConfig {
    QUrl backendHostUrl;
    QUrl apiBaseUrl;
    QUrl identityServerUrl;
    QUrl updateFeedUrl;
    int updateCheckIntervalSeconds = 3600;
    QString identityRealm;
    QString identityClientId;
    SecretString identityClientSecret;
    // How long the identity server may stay silent before its request fails.
    int identityServerTimeoutSeconds = 30;
    QString googleClientId;
    QUrl googleAuthorizationUrl;
    QUrl googleUserInfoUrl;
    // How long the browser has to bring Google's answer back before the sign-in gives up.
    int googleSignInTimeoutSeconds = 60;
    // Answered by the host as the serial number only where the platform has none (development
    // machines and VMs); empty in a production configuration.
    QString developmentSerialNumber;

    bool operator==(const AppConfig &) const = default;

    // The settings compiled in at build time, overridden setting by setting by the user's config.json
    // (userConfigPath()), and those in turn by the computer's managed config.json (managedConfigPath()):
    // an administrator's servers and policy hold whatever a user edits. Logs which files it used, never
    // a value. Raises ConfigError naming the file and the fault.
    static AppConfig fromFlavor();

    // The same rules on given texts, for tests and tools: `defaults` must hold every setting; each
    // override may hold any of them, and a later one wins over an earlier one.
    struct Source {
        QString name;
        QByteArray json;
    };
    static AppConfig fromSources(const Source &defaults, const QList<Source> &overrides);
    static AppConfig fromSources(const Source &defaults, const std::optional<Source> &override);

    // What fromFlavor() reads, named for a person: the compiled-in settings, then the user's file and
    // the managed one where they exist. Raises ConfigError when a file exists but cannot be read.
    struct Sources {
        Source defaults;
        QList<Source> overrides;
    };
    static Sources flavorSources();

    static QString userConfigPath();
    // The computer-wide file an administrator places, where one exists, else empty: on macOS
    // /Library/Preferences/Corvane/config.json; elsewhere Corvane/config.json in the first of the XDG
    // config folders ($XDG_CONFIG_DIRS, else /etc/xdg) that holds one.
    static QString managedConfigPath();
    static QByteArray compiledDefaults();
    // The bare name of the file the build compiled in (CORVANE_CONFIG), for messages.
    static QString compiledConfigName();
};

} // namespace corvane
