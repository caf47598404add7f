// Any bytes as the user's config.json over the compiled-in settings: reading gives a configuration or a
// ConfigError, never a crash. A setting the override does not name keeps its compiled-in value.
#include "core/config/app_config.h"

#include <QFile>
#include <cstdio>
#include <cstdlib>

using namespace corvane;

namespace {

QByteArray defaults;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    QFile file(QStringLiteral(CORVANE_DEFAULT_CONFIG));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", CORVANE_DEFAULT_CONFIG);
        std::abort();
    }
    defaults = file.readAll();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray json(reinterpret_cast<const char *>(data), qsizetype(size));
    const AppConfig::Source base{QStringLiteral("(compiled-in)"), defaults};
    static const AppConfig plain = AppConfig::fromSources(base, std::nullopt);
    AppConfig config;
    try {
        config = AppConfig::fromSources(base, AppConfig::Source{QStringLiteral("config.json"), json});
    } catch (const ConfigError &) {
        return 0;
    }
    // An override naming nothing changes nothing; so an empty object must give the plain settings.
    if (json.trimmed() == "{}" && !(config == plain))
        std::abort();
    // Whatever the override says, every address the client dials is an absolute http(s) one.
    for (const QUrl &url : {config.backendHostUrl, config.apiBaseUrl, config.identityServerUrl,
                            config.updateFeedUrl, config.googleAuthorizationUrl, config.googleUserInfoUrl}) {
        if (!url.isValid() || url.host().isEmpty() ||
            (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
            std::abort();
    }
    if (config.identityRealm.isEmpty() || config.identityClientId.isEmpty() ||
        config.googleClientId.isEmpty())
        std::abort();
    if (config.updateCheckIntervalSeconds < 60 || config.updateCheckIntervalSeconds > 7 * 24 * 3600)
        std::abort();
    if (config.googleSignInTimeoutSeconds < 1 || config.googleSignInTimeoutSeconds > 600)
        std::abort();
    return 0;
}
