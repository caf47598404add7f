#pragma once

#include "core/async/timer_source.h"
#include "core/platform/url_launcher.h"
#include "data/auth/google/google_loopback_listener.h"
#include "data/auth/google/google_sign_in_page.h"
#include "data/shared_preferences/preferences_store.h"
#include "data/shared_preferences/secret_keys.h"
#include "domain/auth/google_sign_in_provider.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace corvane {

// Google sign-in for the desktop: the authorization request goes to the system browser, through a page
// file of the launcher's private folder so that no command line carries it; the answer comes back to a
// one-shot listener on 127.0.0.1, and the profile is read from the user-information endpoint. The tokens are
// kept in the preferences store under secret keys, so they reach only the secret store. Sign-in and sign-out
// requests run one after another, in the order they were made.
class GoogleDesktopSignIn : public QObject {
    Q_OBJECT

public:
    using Clock = std::function<QDateTime()>;

    struct Settings {
        QString clientId;
        QUrl authorizationUrl;
        QUrl userInfoUrl;
        google::ListenerLimits listener{};
        std::chrono::milliseconds userInfoTimeout{std::chrono::seconds(30)};
        qint64 maxUserInfoBytes = 256 * 1024;
    };

    static inline const QString kAccessTokenKey = SecretKeys::googleAccessToken;
    static inline const QString kIdTokenKey = SecretKeys::googleIdToken;
    static inline const QString kRefreshTokenKey = SecretKeys::googleRefreshToken;
    // Not credentials: the account the tokens belong to (the next request's login hint) and their expiry.
    static inline const QString kAccountIdKey = QStringLiteral("googleAccountId");
    static inline const QString kExpiryKey = QStringLiteral("googleTokenExpiry");

    // `clock` gives the time the token expiry is counted from; the system's UTC clock when empty.
    GoogleDesktopSignIn(Settings settings, PreferencesStore &store, std::shared_ptr<UrlLauncher> launcher,
                        TimerSource &timers, Clock clock = {}, QObject *parent = nullptr);
    ~GoogleDesktopSignIn() override;

    // Runs the whole browser sign-in and gives the account. Raises GoogleSignInError on a time-out, a
    // refused redirect, a browser that cannot be opened or a profile that cannot be read; a profile
    // request refused with 401 also signs out.
    QCoro::Task<GoogleAccount> signIn();
    // Forgets the account and its tokens by emptying the whole preferences store.
    QCoro::Task<> signOut();

    // The stored tokens when they belong to `accountId`; empty otherwise.
    GoogleAuthentication authentication(const QString &accountId) const;
    std::optional<QString> storedAccountId() const;
    std::optional<QDateTime> tokenExpiry() const;

    // The authorization address the running sign-in sent the browser to, while it waits for the browser's
    // answer; empty otherwise. It holds the request's state and nonce: never log it.
    QUrl pendingAuthorizationUrl() const { return m_pendingUrl; }
    // Ends the sign-in that waits for the browser: the listener closes at once and signIn() raises
    // SignInCancelled. False when no sign-in waits.
    bool cancel();
    // Opens the waiting sign-in's page in the browser again, and the browser has the whole wait again.
    // False when no sign-in waits.
    bool reopen();

Q_SIGNALS:
    // Internal: a request finished and the next one may start.
    void turnEnded();

private:
    class Turn;
    QCoro::Task<GoogleAccount> runSignIn();
    QCoro::Task<> clearStore();
    QCoro::Task<> storeTokens(const google::RedirectTokens &tokens);
    QCoro::Task<GoogleAccount> fetchAccount(QString accessToken);

    Settings m_settings;
    PreferencesStore &m_store;
    std::shared_ptr<UrlLauncher> m_launcher;
    TimerSource &m_timers;
    Clock m_clock;
    QNetworkAccessManager *m_network;
    // Kept after its sign-in, its port still bound, so that the browser still gets the last page and no
    // one else can take the port while a late redirect may still come; replaced by the next sign-in.
    std::unique_ptr<google::LoopbackListener> m_listener;
    QUrl m_pendingUrl;
    // The page the browser was given, while the sign-in waits for its answer.
    std::unique_ptr<google::SignInPage> m_page;
    quint64 m_nextTicket = 0;
    quint64 m_serving = 0;
};

} // namespace corvane
