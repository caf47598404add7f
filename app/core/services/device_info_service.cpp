/*
 * Gathers the host's device facts and the serial number into one DeviceInfo, reporting the system
 * as macOS. Any failure, including a missing host service, is caught and raised again as a single
 * CorvaneError carrying the cause's text.
 */
#include "device_info_service.h"

#include "core/network/error_handler.h"
#include "core/services/serial_number_service.h"

namespace corvane {

DeviceInfoService::DeviceInfoService(std::shared_ptr<HostInfoService> hostInfo,
                                     std::shared_ptr<MethodChannelRegistry> channels)
    : m_hostInfo(std::move(hostInfo)), m_channels(std::move(channels)) {}

QCoro::Task<DeviceInfo> DeviceInfoService::getDeviceInfo() {
    std::exception_ptr failure;
    try {
        if (!m_hostInfo)
            throw CorvaneError(QStringLiteral("the host has no host-information service"));
        const HostDeviceFacts facts = co_await m_hostInfo->deviceFacts();
        // It is built per call from the shared channels and holds no state beyond them.
        SerialNumberService serialNumbers(m_channels);
        const QString serialNumber = co_await serialNumbers.getSerialNumber();
        co_return DeviceInfo({
            .serialNumber = serialNumber,
            .udid = facts.systemGuid, // empty, not a failure, when the host has none
            .model = facts.model,
            .name = facts.computerName,
            .system = OperatingSystem::macos,
        });
    } catch (...) {
        failure = std::current_exception();
    }
    // This is reached only from the catch, since a successful path returns before it.
    throw CorvaneError(QStringLiteral("Failed to get device info: ") + ErrorHandler::textOf(failure));
}

} // namespace corvane
