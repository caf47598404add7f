#pragma once

#include "core/utils/indexed_enum.h"

// Some tools (moc, GNU dialects) predefine `linux` as a macro; here it is an operating system.
#ifdef linux
#undef linux
#endif

namespace corvane::backend::devices {

CORVANE_INDEXED_ENUM(DeviceConnectionStatusRequest, updateStatus)
CORVANE_INDEXED_ENUM(DeviceOwnership, company, private_, unknown)
CORVANE_INDEXED_ENUM(OperatingSystem, macos, windows, linux, ios, android, web, unknown)

} // namespace corvane::backend::devices
