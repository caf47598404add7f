/*
 * Fills a table row's display values from a device: the copied texts, the system's value name and
 * icon, the this-computer flag, and both dates formatted as text.
 */
#include "device_row.h"

#include "core/services/date_time_service.h"
#include "features/my_devices/my_devices_layout.h"

namespace corvane {

namespace {
QString valueName(OperatingSystem system) {
    const QString qualified = enumValueName(system);
    // Keeps what follows the first dot. With no dot, indexOf gives -1, so mid(0) keeps the whole
    // name.
    return qualified.mid(qualified.indexOf(QLatin1Char('.')) + 1);
}
} // namespace

DeviceRow::DeviceRow(const Device &device, const QString &thisComputerSerialNumber)
    : m_name(device.name()), m_model(device.model()), m_serialNumber(device.serialNumber()),
      m_system(valueName(device.system())), m_systemIcon(MyDevicesLayout::systemIcon(device.system())),
      m_thisComputer(MyDevicesLayout::isThisComputer(device.serialNumber(), thisComputerSerialNumber)),
      m_addedDate(DateTimeService::dayFormat().format(device.addedDate())),
      m_lastUpdated(DateTimeService::timeAndDayFormat().format(device.lastUpdated())) {}

} // namespace corvane
