/*
 * Calls the host's serial-number channel and accepts only a reply that holds a QString; every
 * failure along the way, missing channels included, is wrapped as one CorvaneError with the
 * cause's text.
 */
#include "serial_number_service.h"

#include "core/network/error_handler.h"

#include <QMetaType>

namespace corvane {

SerialNumberService::SerialNumberService(std::shared_ptr<MethodChannelRegistry> channels)
    : m_channels(std::move(channels)) {}

QCoro::Task<QString> SerialNumberService::getSerialNumber() {
    std::exception_ptr failure;
    try {
        if (!m_channels)
            throw CorvaneError(QStringLiteral("no method channels from the host"));
        const QVariant reply =
            co_await m_channels->invokeMethod(QLatin1String(kChannel), QLatin1String(kMethod));
        // A handler that answered success without a value gives an invalid variant, which is
        // refused here.
        if (!reply.isValid() || reply.isNull())
            throw CorvaneError(QStringLiteral("serialNumber is null"));
        // The check is on the exact type: a number or byte array that could convert to text is
        // still refused.
        if (reply.metaType() != QMetaType::fromType<QString>())
            throw CorvaneError(QStringLiteral("serialNumber is not a text but %1")
                                   .arg(QLatin1String(reply.metaType().name())));
        co_return reply.toString();
    } catch (...) {
        failure = std::current_exception();
    }
    throw CorvaneError(QStringLiteral("Failed to get serialNumber: ") + ErrorHandler::textOf(failure));
}

} // namespace corvane
