/*
 * Answers the "getSerialNumber" channel with the hardware serial number. create() installs the
 * handler built by handler(), which asks the given reader first, then falls back to the
 * development serial, and last to an UNAVAILABLE error. platformSerialNumber() picks its source at
 * compile time: the I/O registry on macOS, the DMI file on Linux, nothing elsewhere.
 */
#include "serial_number_channel.h"

#include <QFile>

#ifdef Q_OS_MACOS
#include "host/platform/mac_platform_expert.h"
#endif

namespace corvane::host {

void SerialNumberChannel::create(MethodChannelRegistry &channels, SerialNumberReader readSerialNumber,
                                 QString developmentSerialNumber) {
    channels.setMethodCallHandler(QLatin1String(kChannel),
                                  handler(std::move(readSerialNumber), std::move(developmentSerialNumber)));
}

MethodChannelRegistry::Handler SerialNumberChannel::handler(SerialNumberReader readSerialNumber,
                                                            QString developmentSerialNumber) {
    return [readSerialNumber = std::move(readSerialNumber),
            developmentSerialNumber = std::move(developmentSerialNumber)](const MethodCall &call) {
        // Any other method on this channel gets notImplemented, not an error.
        if (call.method != QLatin1String(kMethod))
            return MethodResult::notImplemented();
        // An empty text is still the platform's answer; only a missing one falls back.
        if (const std::optional<QString> serial = readSerialNumber())
            return MethodResult::success(serial->trimmed());
        if (!developmentSerialNumber.isEmpty())
            return MethodResult::success(developmentSerialNumber);
        return MethodResult::error(QStringLiteral("UNAVAILABLE"),
                                   QStringLiteral("Device serial number not available"));
    };
}

std::optional<QString> SerialNumberChannel::dmiSerialNumber(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString serial = QString::fromUtf8(file.readAll());
    // A file holding only whitespace counts as blank; otherwise the untrimmed text is returned.
    if (serial.trimmed().isEmpty())
        return std::nullopt;
    return serial;
}

std::optional<QString> SerialNumberChannel::platformSerialNumber() {
#if defined(Q_OS_MACOS)
    return platformExpertText("IOPlatformSerialNumber");
#elif defined(Q_OS_LINUX)
    return dmiSerialNumber(QLatin1String(kDmiSerialPath));
#else
    // Elsewhere the handler always falls back to the development serial or the error.
    return std::nullopt;
#endif
}

} // namespace corvane::host
