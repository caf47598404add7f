#include "device_repository_impl.h"

#include "core/logging/log_categories.h"

namespace corvane {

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
