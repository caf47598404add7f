#include "session_repository_impl.h"

#include "core/exceptions/error_handler.h"
#include "core/logging/log_categories.h"
#include "data/device/device_info_mapper.h"

namespace corvane {

using backend::authorization::AuthSession;

namespace {

void logIgnored(const QString &what) {
    qCWarning(lcAuth).noquote() << what + QStringLiteral(" failed, ignored: ") +
                                       ErrorHandler::textOf(std::current_exception());
}

} // namespace

SessionRepositoryImpl::SessionRepositoryImpl(std::shared_ptr<SessionApiProvider> sessionApi,
                                             std::shared_ptr<KeycloakApiProvider> keycloak,
                                             std::shared_ptr<SharedPreferencesProvider> preferences,
                                             SessionLifeTimeHelper lifeTime)
    : m_sessionApi(std::move(sessionApi)), m_keycloak(std::move(keycloak)),
      m_preferences(std::move(preferences)), m_lifeTime(std::move(lifeTime)) {}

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

QCoro::Task<> SessionRepositoryImpl::refreshSession(AuthSession session) {
    const KeycloakSession identity = co_await m_keycloak->refreshSession(session.refresh());
    const AuthSession renewed = co_await m_sessionApi->refreshSession(identity);
    co_await m_preferences->setSession(renewed);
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
        co_await m_sessionApi->endSession();
    } catch (...) {
        logIgnored(QStringLiteral("Logging out at the backend"));
    }
}

} // namespace corvane
