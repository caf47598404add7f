/*
 * Static helpers the tab's views call to pick a page, size the card, choose a system icon and find
 * this computer's row.
 */
#include "my_devices_layout.h"

#include <algorithm>

namespace corvane {

MyDevicesLayout::Page MyDevicesLayout::pageFor(bool isLoading, bool hasError, int deviceCount) {
    if (isLoading)
        return Loader;
    if (hasError)
        return Error;
    return deviceCount > 0 ? Content : Empty;
}

double MyDevicesLayout::cardHeight(int deviceCount, double availableHeight) {
    // One row per device plus the header row. With 3 devices that is 60 × 4 = 240, and a negative
    // count counts as none.
    const double content = kRowHeight * double(std::max(0, deviceCount) + 1);
    // Clamped to the available height and to zero: 240 in 180 gives 180, and in -5 gives 0.
    return std::max(0.0, std::min(content, availableHeight));
}

QString MyDevicesLayout::systemIcon(OperatingSystem system) {
    switch (system) {
    case OperatingSystem::macos:
        return QStringLiteral("assets/visual/icons/macos_icon.svg");
    case OperatingSystem::windows:
        return QStringLiteral("assets/visual/icons/windows_icon.svg");
    case OperatingSystem::linux:
        return QStringLiteral("assets/visual/icons/linux_icon.svg");
    case OperatingSystem::ios:
    case OperatingSystem::android:
    case OperatingSystem::web:
    case OperatingSystem::unknown:
        break;
    }
    // iOS, Android, web, unknown and any value outside the switch get the generic computer icon.
    return QStringLiteral("assets/visual/icons/computer.svg");
}

bool MyDevicesLayout::isThisComputer(const QString &serialNumber, const QString &thisComputerSerialNumber) {
    const QString row = serialNumber.trimmed();
    // Only the row's number is trimmed here, so the other must arrive trimmed or no row matches.
    return !row.isEmpty() && !thisComputerSerialNumber.isEmpty() &&
           row.compare(thisComputerSerialNumber, Qt::CaseInsensitive) == 0;
}

} // namespace corvane
