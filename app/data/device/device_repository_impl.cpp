#include "device_repository_impl.h"

#include "core/logging/log_categories.h"
#include "data/session/session_refusal.h"

namespace corvane {

QCoro::Task<QList<Device>> DeviceRepositoryImpl::fetchDevices() {
    std::exception_ptr refusal;
    try {
        co_return co_await m_provider->fetchDevices();
    } catch (...) {
        refusal = std::current_exception();
        if (!isSessionRefusal(refusal))
            throw;
    }
    const std::shared_ptr<SessionRenewer> renewer = m_renewer ? m_renewer() : nullptr;
    if (!renewer || !co_await renewer->renewRefusedSession())
        std::rethrow_exception(refusal);
    qCInfo(lcDevices, "Asking for the devices again with the renewed session");
    co_return co_await m_provider->fetchDevices();
}

QCoro::Task<std::optional<QString>> DeviceRepositoryImpl::thisComputerSerialNumber() {
    if (!m_serialNumbers)
        co_return std::nullopt;
    QString serialNumber;
    try {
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
