/*
 * Fetches devices with at most one retry after a session renewal. It also reads this computer's
 * serial number from the host, treating a failure or a blank answer as unknown.
 */
#include "device_repository_impl.h"

#include "core/logging/log_categories.h"
#include "data/session/session_refusal.h"

namespace corvane {

QCoro::Task<QList<Device>> DeviceRepositoryImpl::fetchDevices() {
    // The renewer and its generation are taken before the first request, so the renewal is asked
    // for the session that was in use when the request was sent.
    const std::shared_ptr<SessionRenewer> renewer = m_renewer ? m_renewer() : nullptr;
    // Zero when there is no renewer; in that case the value is never used.
    const quint64 generation = renewer ? renewer->sessionGeneration() : 0;
    std::exception_ptr refusal;
    try {
        co_return co_await m_provider->fetchDevices();
    } catch (...) {
        refusal = std::current_exception();
        // Any failure that does not ask for renewal is rethrown at once.
        if (!asksForRenewal(refusal))
            throw;
    }
    // The first failure itself is rethrown when there is no renewer or the renewal fails.
    if (!renewer)
        std::rethrow_exception(refusal);
    const bool renewed = co_await renewer->renewRefusedSession(generation);
    if (!renewed)
        std::rethrow_exception(refusal);
    qCInfo(lcDevices, "Asking for the devices again with the renewed session");
    // Only one retry: a failure of this second request goes straight to the caller.
    co_return co_await m_provider->fetchDevices();
}

QCoro::Task<std::optional<QString>> DeviceRepositoryImpl::thisComputerSerialNumber() {
    if (!m_serialNumbers)
        co_return std::nullopt;
    QString serialNumber;
    try {
        // Trimmed before the emptiness check, so an answer of only whitespace counts as unknown.
        serialNumber = (co_await m_serialNumbers->getSerialNumber()).trimmed();
    } catch (const std::exception &error) {
        qCInfo(lcDevices, "This computer's serial number is unknown: %s", error.what());
        co_return std::nullopt;
    } catch (...) {
        qCInfo(lcDevices, "This computer's serial number is unknown");
        co_return std::nullopt;
    }
    if (serialNumber.isEmpty())
        co_return std::nullopt;
    co_return serialNumber;
}

} // namespace corvane
