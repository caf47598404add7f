/*
 * Adapts the desktop Google sign-in component to the provider and browser-step interfaces. The
 * constructor only gathers settings and collaborators. initialise() clears any stored refresh
 * token and then builds the component, so signIn, signOut and authentication throw until it has
 * run, while the browser-step methods answer with an empty URL or false. Each sign-in first queues
 * a sign-out on the component, and a failure of that sign-out is only logged.
 */
#include "google_sign_in_provider_impl.h"

#include "core/logging/log_categories.h"

namespace corvane {

namespace {
// The caller goes on without this task; its failure is still told somewhere.
QCoro::Task<> logFailure(QCoro::Task<> task, const char *what) {
    // Only exceptions derived from std::exception are caught and logged; anything else thrown
    // leaves this task.
    try {
        co_await std::move(task);
    } catch (const std::exception &error) {
        qCWarning(lcAuth, "%s failed: %s", what, error.what());
    }
}
} // namespace

// The listener's wait is built from whole seconds in the config. The timers are held by reference,
// so the TimerSource must outlive this provider.
GoogleSignInProviderImpl::GoogleSignInProviderImpl(const AppConfig &config,
                                                   std::shared_ptr<SharedPreferencesProvider> preferences,
                                                   std::shared_ptr<UrlLauncher> launcher, TimerSource &timers,
                                                   GoogleDesktopSignIn::Clock clock)
    : m_settings{.clientId = config.googleClientId,
                 .authorizationUrl = config.googleAuthorizationUrl,
                 .userInfoUrl = config.googleUserInfoUrl,
                 .listener = {.wait = std::chrono::seconds(config.googleSignInTimeoutSeconds)}},
      m_preferences(std::move(preferences)), m_launcher(std::move(launcher)), m_timers(timers),
      m_clock(std::move(clock)) {}

GoogleSignInProviderImpl::~GoogleSignInProviderImpl() = default;

QCoro::Task<> GoogleSignInProviderImpl::initialise() {
    // The stale token is removed before the component is built, so the component is never created
    // over it.
    PreferencesStore &store = m_preferences->store();
    // This client never keeps a refresh token; one found in the store is a leftover.
    if (store.contains(GoogleDesktopSignIn::kRefreshTokenKey))
        co_await store.remove(GoogleDesktopSignIn::kRefreshTokenKey);
    // The only place the component is made; until this runs, component() throws.
    m_component = std::make_unique<GoogleDesktopSignIn>(m_settings, store, m_launcher, m_timers, m_clock);
}

QCoro::Task<std::optional<GoogleAccount>> GoogleSignInProviderImpl::signIn() {
    // Throws before queuing the sign-out if initialise() has not completed.
    GoogleDesktopSignIn &signIn = component();
    // Not awaited: the component queues its requests, so the sign-out still ends before the sign-in.
    logFailure(signIn.signOut(), "Google sign-out before the sign-in");
    // Whatever the component's sign-in returns or throws reaches the caller unchanged.
    co_return co_await signIn.signIn();
}

QCoro::Task<> GoogleSignInProviderImpl::signOut() {
    co_await component().signOut();
}

QCoro::Task<GoogleAuthentication> GoogleSignInProviderImpl::authentication(GoogleAccount account) {
    // Only the account's id is passed on; the component's answer is returned directly, without
    // awaiting anything.
    co_return component().authentication(account.id);
}

QUrl GoogleSignInProviderImpl::pendingAuthorizationUrl() const {
    // With no component yet, the empty URL means no sign-in is pending.
    return m_component ? m_component->pendingAuthorizationUrl() : QUrl();
}

bool GoogleSignInProviderImpl::cancelPendingSignIn() {
    // False when there is no component yet; otherwise the component's own answer.
    return m_component && m_component->cancel();
}

bool GoogleSignInProviderImpl::reopenPendingSignIn() {
    return m_component && m_component->reopen();
}

// The single guard for the operations that need the component: it throws CorvaneError instead of
// dereferencing a null pointer.
GoogleDesktopSignIn &GoogleSignInProviderImpl::component() const {
    if (!m_component)
        throw CorvaneError(QStringLiteral("GoogleSignInProviderImpl is used before initialise() completed"));
    return *m_component;
}

} // namespace corvane
