/*
 * Reads one property of the I/O registry's platform expert device and returns it only when it is a
 * CoreFoundation string, releasing every CF and I/O object made on the way on each path.
 */
#include "mac_platform_expert.h"

#include <CoreFoundation/CoreFoundation.h>
#include <IOKit/IOKitLib.h>

namespace corvane::host {

std::optional<QString> platformExpertText(const char *property) {
    // IOServiceGetMatchingService consumes the matching dictionary.
    const io_service_t service =
        IOServiceGetMatchingService(kIOMainPortDefault, IOServiceMatching("IOPlatformExpertDevice"));
    if (service == IO_OBJECT_NULL)
        return std::nullopt;

    const CFStringRef key = CFStringCreateWithCString(kCFAllocatorDefault, property, kCFStringEncodingUTF8);
    const CFTypeRef value =
        key ? IORegistryEntryCreateCFProperty(service, key, kCFAllocatorDefault, 0) : nullptr;
    if (key)
        CFRelease(key);
    IOObjectRelease(service);
    if (!value)
        return std::nullopt;

    std::optional<QString> text;
    // A property stored as data or as a number gives nothing.
    if (CFGetTypeID(value) == CFStringGetTypeID())
        text = QString::fromCFString(static_cast<CFStringRef>(value));
    CFRelease(value);
    return text;
}

} // namespace corvane::host
