/*
 * Reads the client's embedded development configuration into the settings the servers must match,
 * and keeps the shared mutable state. That state work covers resetting it to the loaded seed,
 * revoking refresh tokens by their identifier, handing out injected failure rules with a
 * countdown, and looking seed records up. Lookups walk the seed lists in order and return pointers
 * into them. Those pointers are only good until that list is next changed or reset.
 */
#include "devstack_state.h"

#include <QFile>
#include <QUrl>

namespace devstack {

ClientSettings ClientSettings::builtIn() {
    QFile file(QStringLiteral(":/devstack/client-development.json"));
    if (!file.open(QIODevice::ReadOnly))
        throw DataError(QStringLiteral("the client's development configuration is missing"));
    const auto config = parseJson(file.readAll());
    // A file that is not JSON, or is JSON but not an object, stops construction with a DataError
    // rather than leaving the settings empty.
    if (!config || !config->is_object())
        throw DataError(QStringLiteral("the client's development configuration is not a JSON object"));
    auto url = [&](const char *key) {
        // StrictMode rejects loosely written addresses, and a URL without an explicit port reports
        // -1 and is refused, because the servers bind the exact ports the client dials.
        const QUrl value(stringOr(*config, key), QUrl::StrictMode);
        if (!value.isValid() || value.port() <= 0)
            throw DataError(QStringLiteral("the client's development configuration has no usable \"%1\"")
                                .arg(QLatin1String(key)));
        return value;
    };
    ClientSettings settings;
    settings.realm = stringOr(*config, "identityRealm");
    settings.clientId = stringOr(*config, "identityClientId");
    settings.clientSecret = stringOr(*config, "identityClientSecret");
    settings.googleClientId = stringOr(*config, "googleClientId");
    if (settings.realm.isEmpty() || settings.clientId.isEmpty() || settings.clientSecret.isEmpty() ||
        settings.googleClientId.isEmpty())
        throw DataError(QStringLiteral("the client's development configuration lacks the sign-in settings"));
    const QUrl authorization = url("googleAuthorizationUrl");
    const QUrl userInfo = url("googleUserInfoUrl");
    settings.googleAuthorizationPath = authorization.path();
    settings.googleUserInfoPath = userInfo.path();
    settings.updateFeedPath = url("updateFeedUrl").path();
    // Only the port is kept from the backend and identity addresses; the Google port is taken from
    // the authorization address, and the user-info address's port is never read.
    settings.backendPort = quint16(url("backendHostUrl").port());
    settings.identityPort = quint16(url("identityServerUrl").port());
    settings.googlePort = quint16(authorization.port());
    return settings;
}

// seed can copy initialSeed here because initialSeed is declared first; lifetimes and releases
// likewise read seed after it is set, following declaration order.
DevstackState::DevstackState(SeedData seedData, ClientSettings settings)
    : initialSeed(std::move(seedData)), seed(initialSeed), client(std::move(settings)),
      lifetimes(seed.lifetimes), releases(seed.releases) {}

// Sessions, Google grants and refresh-token records are all dropped, so earlier tokens are no
// longer known to the servers, even though their signatures still verify under the kept keys.
void DevstackState::resetToSeed() {
    seed = initialSeed;
    lifetimes = seed.lifetimes;
    releases = seed.releases;
    googleTokens.clear();
    sessions.clear();
    refreshTokenIds.clear();
    revokedRefreshTokenIds.clear();
    clockOffsetSeconds = 0;
    requestLog.clear();
    credentials.clear();
    failures.clear();
    googleAutoChoose.clear();
    googleRedirectFault.clear();
    backendLinkBase.clear();
}

qsizetype DevstackState::revokeRefreshTokens() {
    // The count is taken before the union, so it is the number just moved; ids revoked earlier
    // stay revoked, and a second call straight after returns 0.
    const qsizetype count = refreshTokenIds.size();
    revokedRefreshTokenIds.unite(refreshTokenIds);
    refreshTokenIds.clear();
    return count;
}

bool DevstackState::isRevoked(const Json &claims) const {
    return revokedRefreshTokenIds.contains(stringOr(claims, "jti"));
}

std::optional<FailureRule> DevstackState::takeFailure(const QString &server, const QString &path) {
    for (qsizetype i = 0; i < failures.size(); ++i) {
        FailureRule &rule = failures[i];
        if (rule.server != server || rule.path != path)
            continue;
        // The copy is taken before counting down, so the first matching rule in list order is
        // returned even on its last use. For example, remaining 2 returns a copy with 2 and stores
        // 1; the next call returns 1, stores 0 and removes the rule. A rule with remaining -1 is
        // never removed.
        FailureRule taken = rule;
        if (rule.remaining > 0 && --rule.remaining == 0)
            failures.removeAt(i);
        return taken;
    }
    return std::nullopt;
}

const Account *DevstackState::accountBySub(const QString &sub) const {
    for (const Account &account : seed.accounts)
        if (account.sub == sub)
            return &account;
    return nullptr;
}

const Account *DevstackState::accountByEmail(const QString &email) const {
    for (const Account &account : seed.accounts)
        if (account.email.compare(email, Qt::CaseInsensitive) == 0)
            return &account;
    return nullptr;
}

const Employee *DevstackState::employeeById(qint64 id) const {
    for (const Employee &employee : seed.employees)
        if (employee.id == id)
            return &employee;
    return nullptr;
}

const Employee *DevstackState::employeeByEmail(const QString &email) const {
    for (const Employee &employee : seed.employees)
        if (employee.email.compare(email, Qt::CaseInsensitive) == 0)
            return &employee;
    return nullptr;
}

// One above the largest seed device id: an empty list gives 1, ids 3 and 7 give 8, and negative
// ids never pull it below 1.
qint64 DevstackState::nextDeviceId() const {
    qint64 id = 0;
    for (const Device &device : seed.devices)
        id = std::max(id, device.id);
    return id + 1;
}

} // namespace devstack
