#include "session_repository_impl.h"

#include "core/async/time_limit.h"
#include "core/exceptions/error_handler.h"
#include "core/logging/log_categories.h"
#include "data/device/device_info_mapper.h"
#include "data/session/session_refusal.h"

namespace corvane {

using backend::authorization::AuthSession;

namespace {

void logIgnored(const QString &what) {
    qCWarning(lcAuth).noquote() << what + QStringLiteral(" failed, ignored: ") +
                                       ErrorHandler::logTextOf(std::current_exception());
}

} // namespace

SessionRepositoryImpl::SessionRepositoryImpl(std::shared_ptr<SessionApiProvider> sessionApi,
                                             std::shared_ptr<KeycloakApiProvider> keycloak,
                                             std::shared_ptr<SharedPreferencesProvider> preferences,
                                             SessionLifeTimeHelper lifeTime, TimerSource *timers)
    : m_sessionApi(std::move(sessionApi)), m_keycloak(std::move(keycloak)),
      m_preferences(std::move(preferences)), m_lifeTime(std::move(lifeTime)), m_timers(timers) {}

QCoro::Task<> SessionRepositoryImpl::startSession(DeviceInfo deviceInfo, QString googleAccessToken) {
    const KeycloakSession identity = co_await m_keycloak->startSession(std::move(googleAccessToken));
    const AuthSession session =
        co_await m_sessionApi->startSession(DeviceInfoMapper::toEntity(deviceInfo), identity);
    co_await m_preferences->setSession(session);
}

QCoro::Task<bool> SessionRepositoryImpl::isSessionValid() {
    const std::optional<AuthSession> session = m_preferences->getSession();
    if (!session)
        co_return false;
    if (m_lifeTime.shouldRefresh(*session)) {
        if (!m_lifeTime.canRefresh(*session))
            co_return false;
        try {
            co_await refreshSession(*session);
        } catch (...) {
            // The tokens at hand may still be accepted; the next start tries again.
            logIgnored(QStringLiteral("Refreshing the session"));
        }
    }
    co_return true;
}

QCoro::Task<SessionRenewal> SessionRepositoryImpl::renewSession() {
    return m_renewal.run([this] { return runRenewal(); });
}

QCoro::Task<SessionRenewal> SessionRepositoryImpl::runRenewal() {
    std::optional<AuthSession> session;
    try {
        session = m_preferences->getSession();
        if (session && !m_lifeTime.canRefresh(*session)) {
            qCInfo(lcAuth, "The session cannot be renewed: its refresh token has expired");
            co_return SessionRenewal::ended;
        }
    } catch (...) {
        qCWarning(lcAuth).noquote() << QStringLiteral("The stored session cannot be renewed: ") +
                                           ErrorHandler::logTextOf(std::current_exception());
        co_return SessionRenewal::ended;
    }
    if (!session) {
        qCInfo(lcAuth, "No session is stored to renew");
        co_return SessionRenewal::ended;
    }
    qCInfo(lcAuth, "Renewing the session");
    std::exception_ptr failure;
    bool stored = false;
    try {
        stored = co_await refreshSession(*session);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure && !stored) {
        // Cleared by a logout: nothing left to renew. Replaced by a sign-in: that pair is the newer.
        bool cleared = true;
        try {
            cleared = !m_preferences->getSession().has_value();
        } catch (...) {
        }
        co_return cleared ? SessionRenewal::ended : SessionRenewal::renewed;
    }
    if (!failure) {
        qCInfo(lcAuth, "Session renewed");
        co_return SessionRenewal::renewed;
    }
    const bool refused = isSessionRefusal(failure);
    qCWarning(lcAuth).noquote() << (refused ? QStringLiteral("The session was refused at its renewal: ")
                                            : QStringLiteral("Renewing the session failed: ")) +
                                       ErrorHandler::logTextOf(failure);
    co_return refused ? SessionRenewal::ended : SessionRenewal::failed;
}

std::optional<std::chrono::milliseconds> SessionRepositoryImpl::timeUntilRenewal() const {
    try {
        const std::optional<AuthSession> session = m_preferences->getSession();
        if (!session)
            return std::nullopt;
        if (m_lifeTime.shouldRefresh(*session))
            return std::chrono::milliseconds(0);
        return std::chrono::ceil<std::chrono::milliseconds>(m_lifeTime.timeUntilRefresh(*session));
    } catch (...) {
        return std::nullopt;
    }
}

QCoro::Task<bool> SessionRepositoryImpl::refreshSession(AuthSession session) {
    const KeycloakSession identity = co_await m_keycloak->refreshSession(session.refresh());
    const AuthSession renewed = co_await m_sessionApi->refreshSession(identity);
    if (m_preferences->getSession() != std::optional<AuthSession>(session)) {
        qCInfo(lcAuth, "The stored session changed during its renewal: the renewed pair is dropped");
        co_return false;
    }
    co_await m_preferences->setSession(renewed);
    co_return true;
}

QCoro::Task<> SessionRepositoryImpl::endSession() {
    // Read before anything else: the backend logout below still needs the stored access token.
    bool hadSession = false;
    try {
        hadSession = m_preferences->getSession().has_value();
    } catch (...) {
        logIgnored(QStringLiteral("Reading the stored session"));
    }
    try {
        co_await m_keycloak->endSession();
    } catch (...) {
        logIgnored(QStringLiteral("Ending the identity-server session"));
    }
    if (!hadSession)
        co_return;
    try {
        if (m_timers)
            co_await withTimeLimit(m_sessionApi->endSession(), kLogoutTimeLimit, *m_timers);
        else
            co_await m_sessionApi->endSession();
    } catch (...) {
        logIgnored(QStringLiteral("Logging out at the backend"));
    }
}

} // namespace corvane
