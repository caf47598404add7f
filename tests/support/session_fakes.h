#pragma once

#include "data/auth/auth_api_provider.h"
#include "data/keycloak/keycloak_api_provider.h"
#include "data/session/session_api_provider.h"
#include "data/shared_preferences/shared_preferences_provider.h"
#include "data/user/user_provider.h"
#include "domain/auth/google_sign_in_provider.h"
#include "gate.h"
#include "session_tokens.h"

#include <QCoroSignal>
#include <QStringList>
#include <exception>
#include <functional>
#include <memory>

namespace corvane::testing {

// A co_return of a member would hand the member itself over to the task (QCoro moves from any
// non-const lvalue), so the fakes give copies.

// Every fake writes what it is asked into one shared journal, so a test sees the order across them.
using Journal = QStringList;

inline void raiseIfSet(const std::exception_ptr &failure) {
    if (failure)
        std::rethrow_exception(failure);
}

// The Google component as far as the store sees it: sign-out empties the store, a sign-in with an
// account leaves the component's tokens in it.
class FakeGoogleSignIn final : public GoogleSignInProvider {
public:
    static inline const QString kTokensKey = QStringLiteral("google.tokens");

    FakeGoogleSignIn(Journal &journal, std::shared_ptr<SharedPreferencesProvider> preferences)
        : m_journal(journal), m_preferences(std::move(preferences)) {}

    std::optional<GoogleAccount> account = GoogleAccount{.id = QStringLiteral("sub-1"),
                                                         .email = QStringLiteral("ann@corvane.test"),
                                                         .displayName = QStringLiteral("Ann Lee"),
                                                         .photoUrl = std::nullopt};
    std::optional<QString> accessToken = QStringLiteral("google-access");
    // While set, the next sign-in waits until the gate opens (the user is still in the browser).
    Gate *signInGate = nullptr;
    Gate *signOutGate = nullptr;

    QCoro::Task<> initialise() override { co_return; }

    QCoro::Task<std::optional<GoogleAccount>> signIn() override {
        m_journal << QStringLiteral("google.signIn");
        if (Gate *gate = std::exchange(signInGate, nullptr))
            co_await qCoro(gate, &Gate::opened);
        if (account && m_preferences)
            co_await m_preferences->store().setString(kTokensKey, QStringLiteral("{\"access\":\"g\"}"));
        co_return std::optional<GoogleAccount>(account);
    }

    QCoro::Task<> signOut() override {
        m_journal << QStringLiteral("google.signOut");
        if (Gate *gate = std::exchange(signOutGate, nullptr))
            co_await qCoro(gate, &Gate::opened);
        if (m_preferences)
            co_await m_preferences->store().clear();
        m_journal << QStringLiteral("google.signedOut");
    }

    QCoro::Task<GoogleAuthentication> authentication(GoogleAccount account) override {
        m_journal << QStringLiteral("google.authentication ") + account.id;
        co_return GoogleAuthentication{.accessToken = accessToken, .idToken = QStringLiteral("google-id")};
    }

private:
    Journal &m_journal;
    std::shared_ptr<SharedPreferencesProvider> m_preferences;
};

// The identity server; it is never reached over the network.
class FakeKeycloak final : public KeycloakApiProvider {
public:
    explicit FakeKeycloak(Journal &journal) : KeycloakApiProvider(AppConfig()), m_journal(journal) {}

    KeycloakSession issued{
        {.accessToken = QStringLiteral("kc-access"), .refreshToken = QStringLiteral("kc-refresh")}};
    std::exception_ptr startFailure;
    std::exception_ptr refreshFailure;
    std::exception_ptr endFailure;
    // While set, the next refresh waits until the gate opens (the server is slow to answer).
    Gate *refreshGate = nullptr;

    QCoro::Task<KeycloakSession> startSession(QString googleAccessToken) override {
        m_journal << QStringLiteral("keycloak.startSession ") + googleAccessToken;
        raiseIfSet(startFailure);
        co_return std::as_const(issued);
    }
    QCoro::Task<KeycloakSession> refreshSession(QString refreshToken) override {
        m_journal << QStringLiteral("keycloak.refreshSession ") + refreshToken;
        if (Gate *gate = std::exchange(refreshGate, nullptr))
            co_await qCoro(gate, &Gate::opened);
        raiseIfSet(refreshFailure);
        co_return std::as_const(issued);
    }
    QCoro::Task<> endSession() override {
        m_journal << QStringLiteral("keycloak.endSession");
        raiseIfSet(endFailure);
        co_return;
    }

private:
    Journal &m_journal;
};

// The backend's authorization endpoints. The journal notes whether a session was still stored when
// the logout went out, since the real call authenticates with it.
class FakeSessionApi final : public SessionApiProvider {
public:
    FakeSessionApi(Journal &journal, std::shared_ptr<SharedPreferencesProvider> preferences)
        : m_journal(journal), m_preferences(std::move(preferences)) {}

    backend::authorization::AuthSession issued{
        {.access = accessToken(kNow, kNow + 300), .refresh = refreshToken(kNow + 3600)}};
    // When set, makes each pair handed out (a server issuing pairs at its own time).
    std::function<backend::authorization::AuthSession()> issue;
    std::optional<backend::devices::DeviceInfo> loginDevice;
    std::exception_ptr startFailure;
    std::exception_ptr refreshFailure;
    std::exception_ptr endFailure;

    QCoro::Task<backend::authorization::AuthSession> startSession(backend::devices::DeviceInfo deviceInfo,
                                                                  KeycloakSession session) override {
        m_journal << QStringLiteral("backend.login ") + session.accessToken();
        loginDevice = deviceInfo;
        raiseIfSet(startFailure);
        if (issue)
            issued = issue();
        co_return std::as_const(issued);
    }
    QCoro::Task<backend::authorization::AuthSession> refreshSession(KeycloakSession session) override {
        m_journal << QStringLiteral("backend.refreshToken ") + session.accessToken();
        raiseIfSet(refreshFailure);
        if (issue)
            issued = issue();
        co_return std::as_const(issued);
    }
    // While set, the next logout waits until the gate opens (the backend is slow to answer).
    Gate *endGate = nullptr;

    QCoro::Task<> endSession() override {
        const bool stored = m_preferences && m_preferences->getSession().has_value();
        m_journal << (stored ? QStringLiteral("backend.logout with session")
                             : QStringLiteral("backend.logout without session"));
        if (Gate *gate = std::exchange(endGate, nullptr))
            co_await qCoro(gate, &Gate::opened);
        raiseIfSet(endFailure);
    }

private:
    Journal &m_journal;
    std::shared_ptr<SharedPreferencesProvider> m_preferences;
};

class FakeUserProvider final : public UserProvider {
public:
    explicit FakeUserProvider(Journal &journal) : m_journal(journal) {}

    User user{{.hrmId = 42,
               .firstName = QStringLiteral("Ann"),
               .lastName = QStringLiteral("Lee"),
               .email = QStringLiteral("ann@corvane.test"),
               .id = 7}};
    std::exception_ptr failure;

    QCoro::Task<User> fetchUser() override {
        m_journal << QStringLiteral("backend.me");
        raiseIfSet(failure);
        co_return std::as_const(user);
    }

private:
    Journal &m_journal;
};

} // namespace corvane::testing
