#include "device_row.h"

#include "core/services/date_time_service.h"

namespace corvane {

namespace {
QString valueName(OperatingSystem system) {
    const QString qualified = enumValueName(system);
    return qualified.mid(qualified.indexOf(QLatin1Char('.')) + 1);
}
} // namespace

DeviceRow::DeviceRow(const Device &device)
    : m_name(device.name()), m_model(device.model()), m_serialNumber(device.serialNumber()),
      m_system(valueName(device.system())),
      m_addedDate(DateTimeService::dayFormat().format(device.addedDate())),
      m_lastUpdated(DateTimeService::timeAndDayFormat().format(device.lastUpdated())) {}

} // namespace corvane
