#pragma once

#include <QString>
#include <optional>

namespace corvane::host {

// A text property of the I/O registry's platform expert device ("IOPlatformSerialNumber",
// "IOPlatformUUID"), as stored. Nothing when the device, the property or a text value is missing.
// macOS only.
std::optional<QString> platformExpertText(const char *property);

} // namespace corvane::host
