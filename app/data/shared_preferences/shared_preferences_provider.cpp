/*
 * Persists the signed-in employee's session, profile and signed-in flag in a PreferencesStore that
 * initialize opens asynchronously over a plain and a secret store. Every accessor goes through
 * store(), which refuses to run before that opening has finished. Session and user are saved as
 * JSON text and read back through storedObject. A stored value that is not a JSON object therefore
 * raises JsonDecodeError instead of answering none. clearSessionInfo awaits each write in turn.
 */
#include "shared_preferences_provider.h"

#include "backend_client/authorization_client/protocol.h"

namespace corvane {

using backend::authorization::AuthSession;

namespace {
// The stored text must be a JSON object; anything else is a decoding failure.
Json storedObject(const QString &key, const QString &text) {
    Json value = json::parse(text);
    if (!value.is_object())
        throw JsonDecodeError(QStringLiteral("The stored \"%1\" is not a JSON object").arg(key));
    return value;
}
} // namespace

SharedPreferencesProvider::SharedPreferencesProvider(std::shared_ptr<KeyValueStore> plain,
                                                     std::shared_ptr<SecretStore> secrets)
    : m_plain(std::move(plain)), m_secrets(std::move(secrets)) {}

QCoro::Task<> SharedPreferencesProvider::initialize() {
    // The key list from SecretKeys::all(), which holds the session key, goes to the open. Until
    // this co_await resumes, m_store is still null.
    m_store = co_await PreferencesStore::open(m_plain, m_secrets, SecretKeys::all());
}

PreferencesStore &SharedPreferencesProvider::store() const {
    // This throws even for a call made while initialize is suspended on the open, because m_store
    // is only assigned when that open returns.
    if (!m_store)
        throw CorvaneError(QStringLiteral("SharedPreferencesProvider is used before initialize() completed"));
    return *m_store;
}

QCoro::Task<bool> SharedPreferencesProvider::setSession(AuthSession session) {
    // The session is written as its toString text, and getSession reads it back as a JSON object,
    // so that text must parse to one.
    return store().setString(kSessionKey, session.toString());
}

std::optional<AuthSession> SharedPreferencesProvider::getSession() const {
    const auto text = store().getString(kSessionKey);
    if (!text)
        return std::nullopt;
    // Decoding needs the authorization Protocol singleton alongside the stored object.
    return AuthSession::fromJson(storedObject(kSessionKey, *text),
                                 backend::authorization::Protocol::instance());
}

QCoro::Task<bool> SharedPreferencesProvider::setUser(User user) {
    return store().setString(kUserKey, json::dumpText(user.toJson()));
}

std::optional<User> SharedPreferencesProvider::getUser() const {
    const auto text = store().getString(kUserKey);
    if (!text)
        return std::nullopt;
    return User::fromJson(storedObject(kUserKey, *text));
}

QCoro::Task<bool> SharedPreferencesProvider::setAuthorized() {
    return store().setBool(kIsAuthorizedKey, true);
}

bool SharedPreferencesProvider::isAuthorized() const {
    // A flag never written reads as false, so a fresh install counts as not signed in.
    return store().getBool(kIsAuthorizedKey).value_or(false);
}

bool SharedPreferencesProvider::isAllSetForLogin() const {
    // The user is the only requirement here: a stored user makes this true whatever the session or
    // the flag holds.
    const std::optional<User> required[] = {getUser()};
    return std::all_of(std::begin(required), std::end(required),
                       [](const auto &value) { return value.has_value(); });
}

QCoro::Task<> SharedPreferencesProvider::clearSessionInfo() {
    // The store is resolved once before the first await, so an uninitialised provider throws
    // before anything is removed.
    PreferencesStore &s = store();
    co_await s.remove(kSessionKey);
    co_await s.remove(kUserKey);
    // The flag is set to false rather than removed; isAuthorized reads both the same way.
    co_await s.setBool(kIsAuthorizedKey, false);
}

} // namespace corvane
