#pragma once

#include "core/config/secret_string.h"
#include "core/exceptions/corvane_error.h"

#include <QByteArray>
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

    // The compiled-in development settings, overridden by config.json in the per-user application
    // config folder when that file exists. Raises ConfigError naming the file and the fault.
    static AppConfig fromFlavor();

    // The same rules on given texts, for tests and tools: `defaults` must hold every setting; the
    // override may hold any of them.
    struct Source {
        QString name;
        QByteArray json;
    };
    static AppConfig fromSources(const Source &defaults, const std::optional<Source> &override);

    static QString userConfigPath();
    static QByteArray compiledDefaults();
};

} // namespace corvane
