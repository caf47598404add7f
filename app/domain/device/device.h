#pragma once

#include "core/device_info/device_info.h"
#include "core/utils/record.h"
#include "core/utils/timestamp.h"

namespace corvane {

// A device registered to the signed-in employee, as the backend lists it. Both instants are UTC.
class Device final {
    CORVANE_RECORD(Device, (qint64, id), (QString, name), (QString, serialNumber),
                   (std::optional<QString>, udid), (QString, model), (OperatingSystem, system),
                   (Timestamp, addedDate), (Timestamp, lastUpdated), (bool, isDefault))

public:
    // "Device(id: 1, name: ..., isDefault: false)", for diagnostics only.
    QString toString() const { return record::recordText(*this); }
};

} // namespace corvane
