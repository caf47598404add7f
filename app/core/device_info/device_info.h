#pragma once

#include "core/utils/indexed_enum.h"
#include "core/utils/record.h"

// Some tools (moc, GNU dialects) predefine `linux` as a macro; here it is an operating system.
#ifdef linux
#undef linux
#endif

namespace corvane {

// The operating systems the application knows, in the backend protocol's order.
CORVANE_INDEXED_ENUM(OperatingSystem, macos, windows, linux, ios, android, web, unknown)

// This computer as the backend is told at sign-in.
class DeviceInfo final {
    CORVANE_RECORD(DeviceInfo, (QString, serialNumber), (QString, udid), (QString, model), (QString, name),
                   (OperatingSystem, system))

public:
    QString toString() const { return record::recordText(*this); }
};

} // namespace corvane
