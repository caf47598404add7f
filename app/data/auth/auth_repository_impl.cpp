/*
 * Signs a user in through a chain of steps: a Google account and its access token, this device's
 * description, a backend session, the fetched profile, then the stored profile and signed-in flag.
 * It also answers whether a stored sign-in can still be used, and logs out. Sign-ins run one at a
 * time: signIn() awaits SignInTurn, which either claims m_signInRunning or parks the coroutine in
 * m_waitingSignIns, and passSignInTurn() hands the turn to the oldest waiter. logOut() blocks
 * re-entry with m_loggingOut, and compares m_signInsBegun before and after ending the session to
 * decide whether it may clear the store.
 */
#include "auth_repository_impl.h"

#include "core/exceptions/app_exception.h"
#include "core/logging/log_categories.h"
#include "core/network/error_handler.h"
#include "core/utils/every_is_true.h"

#include <QScopeGuard>
#include <QTimer>

namespace corvane {

// Waits until no other sign-in runs, then holds the turn until passSignInTurn() hands it on.
class AuthRepositoryImpl::SignInTurn {
public:
    explicit SignInTurn(AuthRepositoryImpl &repository) : m_repository(repository) {}

    // Returning true claims the turn without suspending. Returning false suspends the caller in
    // await_suspend. The check and the claim happen with no suspension between them, so two
    // callers on the event loop's thread cannot both take the turn.
    bool await_ready() {
        if (m_repository.m_signInRunning)
            return false;
        m_repository.m_signInRunning = true;
        return true;
    }
    // Waiters are kept in call order. Only passSignInTurn() resumes them, and it leaves
    // m_signInRunning true, so the resumed sign-in already owns the turn.
    void await_suspend(std::coroutine_handle<> waiting) { m_repository.m_waitingSignIns.push_back(waiting); }
    void await_resume() {}

private:
    AuthRepositoryImpl &m_repository;
};

AuthRepositoryImpl::AuthRepositoryImpl(std::shared_ptr<SharedPreferencesProvider> preferences,
                                       std::shared_ptr<AuthApiProvider> authApi,
                                       std::shared_ptr<SessionRepository> sessionRepository,
                                       std::shared_ptr<UserProvider> userProvider,
                                       std::shared_ptr<DeviceInfoService> deviceInfo)
    : m_preferences(std::move(preferences)), m_authApi(std::move(authApi)),
      m_sessionRepository(std::move(sessionRepository)), m_userProvider(std::move(userProvider)),
      m_deviceInfo(std::move(deviceInfo)) {}

QCoro::Task<> AuthRepositoryImpl::signIn() {
    co_await SignInTurn(*this);
    // The guard runs when this coroutine ends, whether runSignIn() completes or throws, so a
    // failed sign-in still hands the turn on.
    const auto release = qScopeGuard([this] { passSignInTurn(); });
    co_await runSignIn();
}

void AuthRepositoryImpl::passSignInTurn() {
    // With no one waiting the flag drops, and the next signIn() claims the turn at once in
    // await_ready().
    if (m_waitingSignIns.empty()) {
        m_signInRunning = false;
        return;
    }
    // The waiter is resumed by a zero-delay timer tied to m_resumer, so it runs from the event
    // loop and not from inside the finishing sign-in's scope guard.
    const std::coroutine_handle<> next = m_waitingSignIns.front();
    m_waitingSignIns.pop_front();
    // The turn passes straight on (still running), so no sign-in started meanwhile can overtake.
    QTimer::singleShot(0, &m_resumer, [next] { next.resume(); });
}

QCoro::Task<> AuthRepositoryImpl::runSignIn() {
    // Counted before the first suspension, so a logOut() already awaiting endSession() sees the
    // change when it resumes.
    ++m_signInsBegun;
    const QString token = co_await googleAccessToken();
    co_await startSession(token);
    User user = co_await m_userProvider->fetchUser();
    co_await storeUser(std::move(user));
    qCInfo(lcAuth, "Signed in");
}

// Only the access token is handed on. A missing account and a missing token throw different
// exception types.
QCoro::Task<QString> AuthRepositoryImpl::googleAccessToken() {
    const std::optional<GoogleAccount> account = co_await m_authApi->signIn();
    if (!account)
        throw AppException(QStringLiteral("Google user is empty"));
    const GoogleAuthentication tokens = co_await m_authApi->authentication(*account);
    if (!tokens.accessToken)
        throw CorvaneError(QStringLiteral("The Google account has no access token"));
    co_return *tokens.accessToken;
}

// Every failure leaves as an AppException: an AppException is rebuilt from its message, and any
// other exception gets its text from ErrorHandler::textOf.
QCoro::Task<> AuthRepositoryImpl::startSession(QString googleAccessToken) {
    try {
        const DeviceInfo device = co_await m_deviceInfo->getDeviceInfo();
        co_await m_sessionRepository->startSession(device, std::move(googleAccessToken));
    } catch (const AppException &error) {
        throw AppException(error.message());
    } catch (...) {
        throw AppException(ErrorHandler::textOf(std::current_exception()));
    }
}

QCoro::Task<> AuthRepositoryImpl::storeUser(User user) {
    try {
        co_await m_preferences->setUser(std::move(user));
        // Written last: a start-up counts the sign-in only once everything else is stored.
        co_await m_preferences->setAuthorized();
    } catch (...) {
        qCWarning(lcAuth).noquote() << QStringLiteral("Storing the signed-in user failed: ") +
                                           ErrorHandler::logTextOf(std::current_exception());
        throw AppException(QStringLiteral("Failed to save user data"));
    }
}

// The result is true only when all three values are true. Any exception while reading them is
// logged and gives false instead of propagating.
QCoro::Task<bool> AuthRepositoryImpl::isAuthorized() {
    try {
        // Every term is evaluated, so a due refresh happens even when the flag is not set.
        const bool authorized = m_preferences->isAuthorized();
        const bool allSet = m_preferences->isAllSetForLogin();
        const bool sessionValid = co_await m_sessionRepository->isSessionValid();
        co_return EveryIsTrue::everyTrue({authorized, allSet, sessionValid});
    } catch (...) {
        qCWarning(lcAuth).noquote() << QStringLiteral("The stored sign-in cannot be used: ") +
                                           ErrorHandler::logTextOf(std::current_exception());
    }
    co_return false;
}

// A second call made while a logout runs returns at once; it does not wait for the first one to
// end. The guard below clears the flag on every exit, including an exception from endSession().
QCoro::Task<> AuthRepositoryImpl::logOut() {
    if (m_loggingOut) {
        qCInfo(lcAuth, "A logout is already under way");
        co_return;
    }
    m_loggingOut = true;
    const auto done = qScopeGuard([this] { m_loggingOut = false; });
    const quint64 signInsBefore = m_signInsBegun;
    co_await m_sessionRepository->endSession();
    // Example: signInsBefore is 3, and a sign-in starts while endSession() is awaited, so the
    // count becomes 4. Both the store clearing and the Google sign-out are then skipped.
    if (m_signInsBegun != signInsBefore) {
        qCInfo(lcAuth, "A sign-in began during the logout: the store is left to it");
        co_return;
    }
    co_await m_preferences->clearSessionInfo();
    co_await m_authApi->logOut();
}

// Unlike logOut(), this does not end the session, check for re-entry, or look at sign-ins begun
// meanwhile.
QCoro::Task<> AuthRepositoryImpl::forgetSession() {
    co_await m_preferences->clearSessionInfo();
    co_await m_authApi->logOut();
}

} // namespace corvane
