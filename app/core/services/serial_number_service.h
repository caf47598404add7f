#pragma once

#include "core/platform/method_channel.h"

#include <QCoroTask>
#include <QString>
#include <memory>

namespace corvane {

// Asks the host for the computer's hardware serial number over its "getSerialNumber" channel.
class SerialNumberService {
public:
    static constexpr auto kChannel = "getSerialNumber";
    static constexpr auto kMethod = "getSerialNumber";

    explicit SerialNumberService(std::shared_ptr<MethodChannelRegistry> channels);
    virtual ~SerialNumberService() = default;

    // Raises CorvaneError "Failed to get serialNumber: <text form of the cause>".
    virtual QCoro::Task<QString> getSerialNumber();

private:
    std::shared_ptr<MethodChannelRegistry> m_channels;
};

} // namespace corvane
