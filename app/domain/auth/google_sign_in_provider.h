#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

namespace corvane {

// The Google account a sign-in ended with, as the user-information endpoint describes it.
struct GoogleAccount {
    QString id; // the OpenID Connect subject
    QString email;
    std::optional<QString> displayName;
    std::optional<QString> photoUrl;
    bool operator==(const GoogleAccount &) const = default;
};

// The tokens the sign-in stored for an account.
struct GoogleAuthentication {
    std::optional<QString> accessToken;
    std::optional<QString> idToken;
    bool operator==(const GoogleAuthentication &) const = default;
};

// Google sign-in in the system browser with a loopback redirect.
class GoogleSignInProvider {
public:
    virtual ~GoogleSignInProvider() = default;

    // Sets the component up once, when the pre-auth scope registers the provider.
    virtual QCoro::Task<> initialise() = 0;
    // Signs out (not awaited) and then signs in; the signed-in account, or none.
    virtual QCoro::Task<std::optional<GoogleAccount>> signIn() = 0;
    // Signs the client out; the component's data, and with it the whole persistent store, is emptied.
    virtual QCoro::Task<> signOut() = 0;
    // The account's tokens, read from the component's store.
    virtual QCoro::Task<GoogleAuthentication> authentication(GoogleAccount account) = 0;
};

} // namespace corvane
