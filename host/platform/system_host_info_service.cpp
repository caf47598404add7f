/*
 * Gathers the computer's name, model, system identifier and kernel version. On macOS it asks the
 * system configuration store, sysctl and the platform expert. Elsewhere it reads the DMI
 * product-name file and calls the functions held in a LinuxSources, which systemLinuxSources fills
 * with QSysInfo calls. deviceFacts only wraps currentFacts in a task that is already finished.
 */
#include "system_host_info_service.h"

#include <QFile>
#include <QSysInfo>

#ifdef Q_OS_MACOS
#include "host/platform/mac_platform_expert.h"

#include <CoreFoundation/CoreFoundation.h>
#include <SystemConfiguration/SystemConfiguration.h>
#include <sys/sysctl.h>
#include <vector>
#endif

namespace corvane::host {

namespace {

QString trimmedFile(const QString &path) {
    QFile file(path);
    // A missing or unreadable file yields an empty string, which linuxFacts replaces with the
    // fallback model.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).trimmed();
}

#ifdef Q_OS_MACOS
// The name the user gave the Mac in its sharing settings; the network host name when there is none.
QString macComputerName() {
    QString name;
    // The Copy call hands over ownership, so the string is released once it has been converted.
    if (const CFStringRef computerName = SCDynamicStoreCopyComputerName(nullptr, nullptr)) {
        name = QString::fromCFString(computerName);
        CFRelease(computerName);
    }
    // The host name is also used when the store returns a name that is empty.
    return name.isEmpty() ? QSysInfo::machineHostName() : name;
}

// The model identifier, such as "MacBookPro18,3".
QString macModelIdentifier() {
    std::size_t size = 0;
    // The first call, with a null buffer, only reports the size, which includes the terminating
    // zero; the second call fills a buffer of that size.
    if (sysctlbyname("hw.model", nullptr, &size, nullptr, 0) != 0 || size == 0)
        return {};
    std::vector<char> buffer(size);
    if (sysctlbyname("hw.model", buffer.data(), &size, nullptr, 0) != 0)
        return {};
    return QString::fromUtf8(buffer.data()).trimmed();
}

HostDeviceFacts macFacts() {
    return {.computerName = macComputerName(),
            .model = macModelIdentifier(),
            .systemGuid = platformExpertText("IOPlatformUUID").value_or(QString()).trimmed(),
            .osRelease = QSysInfo::kernelVersion()};
}
#endif

} // namespace

QCoro::Task<HostDeviceFacts> SystemHostInfoService::deviceFacts() {
    co_return currentFacts();
}

HostDeviceFacts SystemHostInfoService::currentFacts() {
#ifdef Q_OS_MACOS
    return macFacts();
#else
    return linuxFacts(systemLinuxSources());
#endif
}

SystemHostInfoService::LinuxSources SystemHostInfoService::systemLinuxSources() {
    return {.productNamePath = QStringLiteral("/sys/class/dmi/id/product_name"),
            .hostName = &QSysInfo::machineHostName,
            // /etc/machine-id, or the D-Bus copy of it.
            .machineId = &QSysInfo::machineUniqueId,
            .osRelease = &QSysInfo::kernelVersion};
}

HostDeviceFacts SystemHostInfoService::linuxFacts(const LinuxSources &sources) {
    const QString product = trimmedFile(sources.productNamePath);
    // The product text was trimmed when it was read, so a file holding only whitespace also gets
    // kLinuxModelFallback.
    return {.computerName = sources.hostName(),
            .model = product.isEmpty() ? QString(QLatin1String(kLinuxModelFallback)) : product,
            .systemGuid = QString::fromLatin1(sources.machineId()).trimmed(),
            .osRelease = sources.osRelease()};
}

} // namespace corvane::host
