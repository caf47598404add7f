/*
 * Keeps the signed-in session's token pair: it starts the pair from a Google token, first at the
 * identity server and then at the backend, and it renews, schedules and ends it. A renewal runs
 * through m_renewal into runRenewal, which calls refreshSession and sorts any failure with the
 * session_refusal tests. refreshSession sets m_failingServer before each server call, so a failure
 * can be traced to the server that was awaited. It stores the new pair only if the stored one is
 * unchanged. noteReceived records each pair stored during this run with its arrival time and a
 * random spread, and timeUntilRenewal prefers that record to the claims read against the local
 * clock.
 */
#include "session_repository_impl.h"

#include "core/async/time_limit.h"
#include "core/logging/log_categories.h"
#include "core/network/error_handler.h"
#include "data/device_info/device_info_mapper.h"
#include "data/session/session_refusal.h"

#include <QRandomGenerator>
#include <cmath>

namespace corvane {

using backend::authorization::AuthSession;

namespace {

// Reads std::current_exception, so it is only called from inside a catch handler.
void logIgnored(const QString &what) {
    qCWarning(lcAuth).noquote() << what + QStringLiteral(" failed, ignored: ") +
                                       ErrorHandler::logTextOf(std::current_exception());
}

} // namespace

SessionRepositoryImpl::SessionRepositoryImpl(std::shared_ptr<SessionApiProvider> sessionApi,
                                             std::shared_ptr<KeycloakApiProvider> keycloak,
                                             std::shared_ptr<SharedPreferencesProvider> preferences,
                                             SessionLifeTimeHelper lifeTime, TimerSource *timers,
                                             Random random)
    : m_sessionApi(std::move(sessionApi)), m_keycloak(std::move(keycloak)),
      m_preferences(std::move(preferences)), m_lifeTime(std::move(lifeTime)), m_timers(timers),
      m_random(random ? std::move(random) : defaultRandom()),
      m_storedSpread(std::clamp(m_random(), 0.0, 1.0)), m_failures(lcAuth) {}

SessionRepositoryImpl::Random SessionRepositoryImpl::defaultRandom() {
    return [] {
        return QRandomGenerator::global()->generateDouble();
    };
}

QCoro::Task<> SessionRepositoryImpl::startSession(DeviceInfo deviceInfo, QString googleAccessToken) {
    // The backend session is built from the identity server's, so the order is fixed; if either
    // call throws, nothing is stored.
    const KeycloakSession identity = co_await m_keycloak->startSession(std::move(googleAccessToken));
    const AuthSession session =
        co_await m_sessionApi->startSession(DeviceInfoMapper::toEntity(deviceInfo), identity);
    co_await m_preferences->setSession(session);
    // Noted after storing, so the renewal timer counts from this pair's arrival.
    noteReceived(session);
}

QCoro::Task<bool> SessionRepositoryImpl::isSessionValid() {
    const std::optional<AuthSession> session = m_preferences->getSession();
    if (!session)
        co_return false;
    // shouldRefresh and canRefresh read the token claims outside the try, so an unreadable token
    // propagates out as a raised error.
    if (m_lifeTime.shouldRefresh(*session)) {
        // Unlike renewSession, a refresh token that has expired by the local clock is not sent to
        // the identity server here.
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
        // Reading an unreadable stored session, or its refresh token, throws and ends up in the
        // handler below as ended.
        session = m_preferences->getSession();
        // Read, not compared with the local clock: a refresh token unreadable here is unreadable for
        // good, but one that looks expired may only meet a clock set wrong.
        if (session && !m_lifeTime.canRefresh(*session))
            qCInfo(lcAuth,
                   "The refresh token looks expired by this computer's clock; the identity server decides");
    } catch (...) {
        qCWarning(lcAuth).noquote() << QStringLiteral("The stored session cannot be renewed: ") +
                                           ErrorHandler::logTextOf(std::current_exception());
        // An unreadable session records no fault, just as when no session is stored.
        m_lastFault = SessionRenewalFault::none;
        co_return SessionRenewal::ended;
    }
    if (!session) {
        qCInfo(lcAuth, "No session is stored to renew");
        m_lastFault = SessionRenewalFault::none;
        co_return SessionRenewal::ended;
    }
    qCDebug(lcAuth, "Renewing the session");
    std::exception_ptr failure;
    bool stored = false;
    try {
        stored = co_await refreshSession(*session);
    } catch (...) {
        failure = std::current_exception();
    }
    // refreshSession answered false: the stored session changed while the servers were being
    // asked.
    if (!failure && !stored) {
        m_failures.passed();
        m_lastFault = SessionRenewalFault::none;
        // Cleared by a logout: nothing left to renew. Replaced by a sign-in: that pair is the newer.
        bool cleared = true;
        try {
            // If this second read throws, cleared stays true and the renewal answers ended.
            cleared = !m_preferences->getSession().has_value();
        } catch (...) {
        }
        co_return cleared ? SessionRenewal::ended : SessionRenewal::renewed;
    }
    if (!failure) {
        m_failures.passed();
        m_lastFault = SessionRenewalFault::none;
        qCInfo(lcAuth, "Session renewed");
        co_return SessionRenewal::renewed;
    }
    // A refusal is not a failure to repeat: the failure log is told the attempt passed, and the
    // session ends.
    if (isSessionRefusal(failure)) {
        m_failures.passed();
        m_lastFault = SessionRenewalFault::none;
        qCWarning(lcAuth).noquote() << QStringLiteral("The session was refused at its renewal: ") +
                                           ErrorHandler::logTextOf(failure);
        co_return SessionRenewal::ended;
    }
    // The proxy outranks the server. An identity-server call stopped by a proxy asking for
    // credentials reports proxyAuthenticationRequired, even though m_failingServer says
    // identityServer.
    m_lastFault = proxyRenewalFault(failure).value_or(m_failingServer);
    QString where;
    switch (m_lastFault) {
    case SessionRenewalFault::identityServerRefusesClient:
        where = QStringLiteral(": the identity server refuses this application's sign-in");
        break;
    case SessionRenewalFault::backend:
        where = QStringLiteral(" at the backend");
        break;
    case SessionRenewalFault::proxyAuthenticationRequired:
        where = QStringLiteral(": the proxy asks for credentials");
        break;
    case SessionRenewalFault::proxy:
        where = QStringLiteral(": the proxy failed");
        break;
    // none shares the identity server's wording.
    case SessionRenewalFault::none:
    case SessionRenewalFault::identityServer:
        where = QStringLiteral(" at the identity server");
        break;
    }
    // Only this path reports failed() to m_failures; every other outcome above reports passed().
    m_failures.failed(QStringLiteral("Renewing the session failed") + where + QStringLiteral(": ") +
                      ErrorHandler::logTextOf(failure));
    co_return SessionRenewal::failed;
}

void SessionRepositoryImpl::noteReceived(const AuthSession &session) {
    const std::chrono::microseconds now = m_lifeTime.now();
    m_received = ReceivedPair{
        .access = session.access(), .receivedAt = now, .spread = std::clamp(m_random(), 0.0, 1.0)};
    // The clock offset is logged at most once in this repository's lifetime.
    if (m_clockOffsetSaid)
        return;
    try {
        // Offset is local now minus the token's iat, in whole seconds. At now 1000 s and iat 880 s
        // it is +120, so the clock is logged as 120 s ahead. An offset of 30 s stays silent.
        const qint64 offset =
            std::chrono::duration_cast<std::chrono::seconds>(now - m_lifeTime.issuedAt(session)).count();
        if (std::abs(offset) < kNotableClockOffset.count())
            return;
        m_clockOffsetSaid = true;
        qCInfo(lcAuth).noquote()
            << QStringLiteral("This computer's clock is %1 s %2 the server's: renewals are timed from when "
                              "each pair arrives")
                   .arg(QString::number(std::abs(offset)),
                        offset > 0 ? QStringLiteral("ahead of") : QStringLiteral("behind"));
    } catch (...) {
        // A pair whose claims cannot be read is judged when it is due.
    }
}

std::optional<std::chrono::milliseconds> SessionRepositoryImpl::timeUntilRenewal() const {
    using std::chrono::microseconds;
    const auto fromNow = [](microseconds wait) {
        // Negative waits become zero and the rest round up to whole milliseconds: -5 ms gives 0,
        // and 1.2 ms gives 2 ms.
        return std::chrono::ceil<std::chrono::milliseconds>(std::max(microseconds(0), wait));
    };
    try {
        const std::optional<AuthSession> session = m_preferences->getSession();
        if (!session)
            return std::nullopt;
        // Arrival time is used only while the stored access token is the one this run received.
        if (m_received && m_received->access == session->access()) {
            const microseconds wait = m_lifeTime.ownLifetime(*session) * 9 / 10;
            const auto early = microseconds(qint64(double(wait.count()) * kSpread * m_received->spread));
            // With a 300 s lifetime, wait is 270 s; a spread of 0.5 gives early = 270 × 0.05 × 0.5
            // = 6.75 s, so renewal falls due 263.25 s after arrival.
            return fromNow(m_received->receivedAt + wait - early - m_lifeTime.now());
        }
        // Stored before this run: only its claims and the local clock tell.
        if (m_lifeTime.shouldRefresh(*session))
            return std::chrono::milliseconds(0);
        const microseconds wait = m_lifeTime.timeUntilRefresh(*session);
        // Mirrors the received-pair case: a tenth off the lifetime, then up to kSpread of that,
        // scaled by m_storedSpread. A 300 s lifetime with spread 1 renews 13.5 s before
        // timeUntilRefresh.
        const auto early = microseconds(
            qint64(double(m_lifeTime.ownLifetime(*session).count()) * 0.9 * kSpread * m_storedSpread));
        return fromNow(wait - early);
    } catch (...) {
        // Any failure, such as unreadable claims, gives no schedule, the same answer as no stored
        // session.
        return std::nullopt;
    }
}

QCoro::Task<bool> SessionRepositoryImpl::refreshSession(AuthSession session) {
    // Set before each awaited call, so a throw leaves it naming the server being waited for.
    m_failingServer = SessionRenewalFault::identityServer;
    std::optional<KeycloakSession> identity;
    try {
        identity = co_await m_keycloak->refreshSession(session.refresh());
    } catch (...) {
        if (isClientRefusal(std::current_exception()))
            m_failingServer = SessionRenewalFault::identityServerRefusesClient;
        throw;
    }
    m_failingServer = SessionRenewalFault::backend;
    const AuthSession renewed = co_await m_sessionApi->refreshSession(*identity);
    // Both servers have answered; a failure from here on comes from reading or storing the pair.
    m_failingServer = SessionRenewalFault::none;
    // Compared after both awaits, because a logout or a new sign-in may have replaced the stored
    // pair meanwhile. A logout leaves nothing stored, which also differs.
    if (m_preferences->getSession() != std::optional<AuthSession>(session)) {
        qCInfo(lcAuth, "The stored session changed during its renewal: the renewed pair is dropped");
        co_return false;
    }
    co_await m_preferences->setSession(renewed);
    noteReceived(renewed);
    co_return true;
}

QCoro::Task<> SessionRepositoryImpl::endSession() {
    // Read before anything else: the backend logout below still needs the stored access token.
    bool hadSession = false;
    try {
        // Read before the identity-server logout, whose effect on stored values is not assumed.
        hadSession = m_preferences->getSession().has_value();
    } catch (...) {
        logIgnored(QStringLiteral("Reading the stored session"));
    }
    try {
        // The identity-server logout is attempted even when no session is stored.
        co_await m_keycloak->endSession();
    } catch (...) {
        logIgnored(QStringLiteral("Ending the identity-server session"));
    }
    if (!hadSession)
        co_return;
    try {
        // With a timer source, the backend logout is limited to kLogoutTimeLimit (10 s).
        if (m_timers)
            co_await withTimeLimit(m_sessionApi->endSession(), kLogoutTimeLimit, *m_timers);
        else
            co_await m_sessionApi->endSession();
    } catch (...) {
        logIgnored(QStringLiteral("Logging out at the backend"));
    }
}

} // namespace corvane
