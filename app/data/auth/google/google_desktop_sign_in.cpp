/*
 * Runs a Google sign-in through the desktop browser. runSignIn() makes a fresh authorization
 * request and starts a loopback listener that checks state and nonce. It writes the address into a
 * page file for the launcher to open, then waits for the listener's finished signal. Once tokens
 * arrive, it stores them, reads the profile with a request bounded in time and size, and stores
 * the account id. Sign-in and sign-out pass through Turn, a ticket queue on m_nextTicket and
 * m_serving that is woken by the queued turnEnded signal. cancel() and reopen() act on the waiting
 * sign-in through m_listener, m_pendingUrl and m_page, which runSignIn() clears once the wait
 * ends.
 */
#include "google_desktop_sign_in.h"

#include "core/async/detached_task.h"
#include "core/logging/log_categories.h"
#include "core/utils/json_value.h"
#include "data/auth/google/google_authorization_request.h"
#include "data/auth/google/google_sign_in_error.h"
#include "domain/auth/browser_sign_in.h"

#include <QCoroNetworkReply>
#include <QCoroSignal>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QScopeGuard>

namespace corvane {

// Holds the request queue for one request: the next one may start when this goes, however the request
// ended. Tickets are taken before the first suspension, so the queue keeps the order of the calls.
class GoogleDesktopSignIn::Turn {
public:
    // The first ticket is 0, equal to the initial m_serving, so the first request does not wait.
    explicit Turn(GoogleDesktopSignIn &owner) : m_owner(owner), m_ticket(owner.m_nextTicket++) {}
    // Runs when the signIn() or signOut() coroutine ends, including by an exception. Example: with
    // tickets 0, 1 and 2, the end of 0 sets m_serving to 1 and wakes every waiter; only ticket 1
    // leaves its loop, and ticket 2 waits again.
    ~Turn() {
        ++m_owner.m_serving;
        // The waiting request starts from the event loop, after the caller of this one has its result.
        QMetaObject::invokeMethod(
            &m_owner, [owner = &m_owner] { Q_EMIT owner->turnEnded(); }, Qt::QueuedConnection);
    }
    Turn(const Turn &) = delete;
    Turn &operator=(const Turn &) = delete;

    // A loop, because turnEnded wakes every waiting request, not only the next one.
    QCoro::Task<> wait() {
        while (m_owner.m_serving != m_ticket)
            co_await qCoro(&m_owner, &GoogleDesktopSignIn::turnEnded);
    }

private:
    GoogleDesktopSignIn &m_owner;
    quint64 m_ticket;
};

namespace {

// A missing key and a JSON null both give nullopt. A value that is present but not a string raises
// an error instead of being ignored.
std::optional<QString> optionalText(const Json &object, const char *key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw GoogleSignInError(QStringLiteral("Invalid user information from Google (\"%1\" is not a text).")
                                    .arg(QLatin1String(key)));
    return json::toQString(it->get<std::string>());
}

// An empty text counts as missing. For example, "email": "" raises the error for no "email".
QString requiredText(const Json &object, const char *key) {
    std::optional<QString> value = optionalText(object, key);
    if (!value || value->isEmpty())
        throw GoogleSignInError(
            QStringLiteral("Invalid user information from Google (no \"%1\").").arg(QLatin1String(key)));
    return *value;
}

} // namespace

// An empty clock is replaced by the system's UTC time. The network manager is this object's child,
// so it is deleted with it.
GoogleDesktopSignIn::GoogleDesktopSignIn(Settings settings, PreferencesStore &store,
                                         std::shared_ptr<UrlLauncher> launcher, TimerSource &timers,
                                         Clock clock, QObject *parent)
    : QObject(parent), m_settings(std::move(settings)), m_store(store), m_launcher(std::move(launcher)),
      m_timers(timers),
      m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTimeUtc(); })),
      m_network(new QNetworkAccessManager(this)) {}

GoogleDesktopSignIn::~GoogleDesktopSignIn() = default;

QCoro::Task<GoogleAccount> GoogleDesktopSignIn::signIn() {
    Turn turn(*this);
    co_await turn.wait();
    co_return co_await runSignIn();
}

QCoro::Task<> GoogleDesktopSignIn::signOut() {
    Turn turn(*this);
    co_await turn.wait();
    co_await clearStore();
    qCInfo(lcAuth, "Google sign-out: the stored account and tokens are gone");
}

// Between storeTokens() removing the account id and runSignIn() writing the new one, no id
// matches, so any caller gets empty authentication.
GoogleAuthentication GoogleDesktopSignIn::authentication(const QString &accountId) const {
    if (storedAccountId() != accountId)
        return {};
    return {.accessToken = m_store.getString(kAccessTokenKey), .idToken = m_store.getString(kIdTokenKey)};
}

std::optional<QString> GoogleDesktopSignIn::storedAccountId() const {
    return m_store.getString(kAccountIdKey);
}

// A stored expiry that does not parse gives nullopt, the same as none stored.
std::optional<QDateTime> GoogleDesktopSignIn::tokenExpiry() const {
    const std::optional<QString> text = m_store.getString(kExpiryKey);
    if (!text)
        return std::nullopt;
    const QDateTime expiry = QDateTime::fromString(*text, Qt::ISODateWithMs);
    return expiry.isValid() ? std::optional<QDateTime>(expiry) : std::nullopt;
}

// Acts only while a listener exists and has not finished. The pending address and page are dropped
// before the listener is cancelled.
bool GoogleDesktopSignIn::cancel() {
    if (!m_listener || m_listener->isFinished())
        return false;
    m_pendingUrl.clear();
    m_page.reset();
    m_listener->cancel();
    qCInfo(lcAuth, "Google sign-in: cancelled while waiting for the browser");
    return true;
}

namespace {
// Keeps its own copies of the launcher and the address, so it does not touch this object after
// reopen() has returned.
QCoro::Task<> openAgain(std::shared_ptr<UrlLauncher> launcher, QUrl page) {
    const bool opened = co_await launcher->launchPage(page);
    if (!opened)
        qCWarning(lcAuth, "Google sign-in: the browser did not open the sign-in page again");
}
} // namespace

// Needs a waiting listener, a pending address and a page. If the page file cannot be written
// again, the result is false and the sign-in keeps waiting.
bool GoogleDesktopSignIn::reopen() {
    if (!m_listener || m_listener->isFinished() || m_pendingUrl.isEmpty() || !m_page)
        return false;
    qCInfo(lcAuth, "Google sign-in: opening the authorization page in the browser again");
    if (!m_page->exists()) {
        // Something cleared the folder meanwhile.
        try {
            m_page = google::SignInPage::write(m_launcher->pageFolder(), m_pendingUrl);
        } catch (const GoogleSignInError &error) {
            qCWarning(lcAuth, "Google sign-in: %s", qUtf8Printable(error.text()));
            return false;
        }
    }
    // The user starts over in the browser: the time to answer counts from now.
    m_listener->restartWait();
    // The opening is not awaited: true is returned before the browser opens, and a failure to open
    // is only logged.
    runDetached(openAgain(m_launcher, m_page->url()), lcAuth(), QStringLiteral("Opening the sign-in page"));
    return true;
}

QCoro::Task<GoogleAccount> GoogleDesktopSignIn::runSignIn() {
    // The stored account id becomes the login hint, so Google is given the last signed-in account
    // as a hint.
    auto request = google::AuthorizationRequest::fresh(m_settings.clientId, storedAccountId());
    // The previous listener has served its sign-in; dropping it closes whatever it still held open.
    m_listener = std::make_unique<google::LoopbackListener>(m_timers, m_settings.listener);
    google::LoopbackListener *listener = m_listener.get();
    // start() binds a port the system chooses and throws when it cannot. The redirect address
    // therefore exists only after this call.
    listener->start(request.state, request.nonce);
    request.redirectUri = listener->redirectUri();

    qCInfo(lcAuth, "Google sign-in: opening the authorization page in the browser");
    const QString notOpened = QStringLiteral("Could not open the browser for the Google sign-in.");
    // The same address the browser gets, for a user who has to open it by hand.
    m_pendingUrl = request.url(m_settings.authorizationUrl);
    // From here on, every exit clears the pending address and page, including an exception.
    const auto forgetPending = qScopeGuard([this] {
        m_pendingUrl.clear();
        m_page.reset();
    });
    try {
        // If the page cannot be written, the listener is failed so that it stops waiting, and the
        // page's error is rethrown.
        m_page = google::SignInPage::write(m_launcher->pageFolder(), m_pendingUrl);
    } catch (const GoogleSignInError &error) {
        listener->fail(error.text());
        throw;
    }
    bool opened = false;
    try {
        // If the launcher throws, the listener is failed. A cancel() made during the await turns
        // the error into SignInCancelled.
        opened = co_await m_launcher->launchPage(m_page->url());
    } catch (...) {
        listener->fail(notOpened);
        if (listener->wasCancelled())
            throw SignInCancelled();
        throw;
    }
    // cancel() may also have run while a launch that did not throw was awaited.
    if (listener->wasCancelled())
        throw SignInCancelled();
    if (!opened) {
        listener->fail(notOpened);
        throw GoogleSignInError(notOpened);
    }
    // The listener may already be finished, for example by its time-out. A signal emitted before
    // the await would never resume it.
    if (!listener->isFinished())
        co_await qCoro(listener, &google::LoopbackListener::finished);
    // However the wait ended, the browser needs the page no more.
    m_pendingUrl.clear();
    m_page.reset();
    if (listener->wasCancelled())
        throw SignInCancelled();
    // No tokens means the listener ended with a failure text, such as a time-out or a refused
    // redirect.
    if (!listener->tokens())
        throw GoogleSignInError(listener->failure());

    const google::RedirectTokens tokens = *listener->tokens();
    // The tokens are stored before the profile is read. If the read fails, they stay stored with
    // no account id, and authentication() gives nothing for them.
    co_await storeTokens(tokens);
    GoogleAccount account = co_await fetchAccount(tokens.accessToken);
    // Written last, this ties the stored tokens to the account.
    co_await m_store.setString(kAccountIdKey, account.id);
    qCInfo(lcAuth, "Google sign-in: signed in");
    co_return account;
}

// Empties the whole preferences store, not only the Google keys.
QCoro::Task<> GoogleDesktopSignIn::clearStore() {
    co_await m_store.clear();
}

QCoro::Task<> GoogleDesktopSignIn::storeTokens(const google::RedirectTokens &tokens) {
    // Until the profile names the account, the new tokens belong to no stored account.
    if (m_store.contains(kAccountIdKey))
        co_await m_store.remove(kAccountIdKey);
    co_await m_store.setString(kAccessTokenKey, tokens.accessToken);
    co_await m_store.setString(kIdTokenKey, tokens.idToken);
    // The expiry is the clock's time plus the lifetime. For example, 12:00:00.000Z plus 3600
    // seconds is stored as 13:00:00.000Z. Without a lifetime, an older expiry is removed so that
    // it does not apply to the new tokens.
    if (tokens.expiresInSeconds)
        co_await m_store.setString(kExpiryKey,
                                   m_clock().addSecs(*tokens.expiresInSeconds).toString(Qt::ISODateWithMs));
    else if (m_store.contains(kExpiryKey))
        co_await m_store.remove(kExpiryKey);
}

QCoro::Task<GoogleAccount> GoogleDesktopSignIn::fetchAccount(QString accessToken) {
    QNetworkRequest request(m_settings.userInfoUrl);
    request.setRawHeader(QByteArrayLiteral("Authorization"), "Bearer " + accessToken.toUtf8());
    request.setRawHeader(QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json"));
    // The bearer token goes to the configured address only, never on to where a redirect points.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);

    // The QPointer shows whether the reply was deleted while it was awaited.
    QPointer<QNetworkReply> reply = m_network->get(request);
    bool timedOut = false;
    bool tooLarge = false;
    const std::unique_ptr<AppTimer> deadline = m_timers.createTimer();
    deadline->setSingleShot(true);
    // The reply is the connection's context, so the timeout stops reaching the lambda once the
    // reply is gone. The captured flags live in this coroutine's frame, which lasts across the
    // await.
    connect(deadline.get(), &AppTimer::timeout, reply.data(), [&timedOut, raw = reply.data()] {
        timedOut = true;
        raw->abort();
    });
    connect(reply.data(), &QNetworkReply::downloadProgress, reply.data(),
            [&tooLarge, raw = reply.data(), limit = m_settings.maxUserInfoBytes](qint64 received, qint64) {
                // With the default limit of 262144 bytes, a progress report of 262145 bytes aborts
                // the reply.
                if (received > limit) {
                    tooLarge = true;
                    raw->abort();
                }
            });
    deadline->start(m_settings.userInfoTimeout);
    // Resumes once the reply finishes, including after an abort by the timer or by the size check.
    co_await reply.data();
    deadline->stop();
    if (!reply)
        throw GoogleSignInError(QStringLiteral("The Google profile request was cancelled."));
    // Deletion waits for the event loop, so the reply can still be read later in this coroutine.
    reply->deleteLater();

    // The flags are checked first because an aborted reply carries no HTTP status.
    if (timedOut)
        throw GoogleSignInError(QStringLiteral("The Google profile request timed out."));
    if (tooLarge)
        throw GoogleSignInError(QStringLiteral("The Google profile answer is too large."));
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Status 0 means no HTTP answer arrived, for example a network error.
    if (status == 0)
        throw GoogleSignInError(
            QStringLiteral("Could not read the Google profile: %1").arg(reply->errorString()));
    if (status == 401) {
        // The token is not good for this account any more: nothing of it may stay behind.
        co_await clearStore();
        throw GoogleSignInError(QStringLiteral("Google refused the access token (HTTP 401)."));
    }
    // This also refuses 3xx answers, because redirects are not followed.
    if (status < 200 || status >= 300)
        throw GoogleSignInError(QStringLiteral("Could not read the Google profile (HTTP %1).").arg(status));

    Json info;
    try {
        info = json::parse(reply->readAll());
    } catch (const JsonDecodeError &) {
        throw GoogleSignInError(QStringLiteral("Invalid user information from Google (not JSON)."));
    }
    if (!info.is_object())
        throw GoogleSignInError(QStringLiteral("Invalid user information from Google (not an object)."));
    // "sub" and "email" must be non-empty texts; "name" and "picture" may be missing or null.
    co_return GoogleAccount{.id = requiredText(info, "sub"),
                            .email = requiredText(info, "email"),
                            .displayName = optionalText(info, "name"),
                            .photoUrl = optionalText(info, "picture")};
}

} // namespace corvane
