#pragma once

#include "backend_client/authorization_client/auth_session.h"
#include "data/shared_preferences/preferences_store.h"
#include "data/shared_preferences/secret_keys.h"
#include "domain/user/user.h"

#include <QCoroTask>
#include <memory>
#include <optional>

namespace corvane {

// The one owner of what survives restarts about the signed-in employee: the backend session (kept in
// the secret store), the profile, and whether the last sign-in completed.
class SharedPreferencesProvider {
public:
    static inline const QString kSessionKey = SecretKeys::session;
    static inline const QString kUserKey = QStringLiteral("user");
    static inline const QString kIsAuthorizedKey = QStringLiteral("isAuthorized");

    SharedPreferencesProvider(std::shared_ptr<KeyValueStore> plain, std::shared_ptr<SecretStore> secrets);

    // Opens the store and loads its values; nothing else may be called before it completes.
    QCoro::Task<> initialize();

    QCoro::Task<bool> setSession(backend::authorization::AuthSession session);
    // Nothing when absent; raises the decoding failure for a stored value that does not decode.
    std::optional<backend::authorization::AuthSession> getSession() const;
    QCoro::Task<bool> setUser(User user);
    std::optional<User> getUser() const;
    QCoro::Task<bool> setAuthorized();
    bool isAuthorized() const;
    bool isAllSetForLogin() const;
    // Removes the session, removes the user, stores false as the signed-in flag, in that order.
    QCoro::Task<> clearSessionInfo();

    // The opened store, for components that keep their own values in it.
    PreferencesStore &store() const;

private:
    std::shared_ptr<KeyValueStore> m_plain;
    std::shared_ptr<SecretStore> m_secrets;
    std::shared_ptr<PreferencesStore> m_store;
};

} // namespace corvane
