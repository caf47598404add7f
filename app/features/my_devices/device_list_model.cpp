/*
 * Feeds a table view the device list and builds each row's DeviceRow only when the view reads it.
 * setDevices resets the whole model. setThisComputerSerialNumber refreshes only the item role of
 * every row, since only the row's mark depends on it.
 */
#include "device_list_model.h"

#include "features/my_devices/device_row.h"

namespace corvane {

void DeviceListModel::setDevices(const QList<Device> &devices) {
    // A refresh's loading state carries the list on: the views keep their rows.
    if (devices.isSharedWith(m_devices))
        return;
    // Sizes are compared across the reset, so a new list with as many rows emits no countChanged.
    const qsizetype before = m_devices.size();
    beginResetModel();
    m_devices = devices;
    endResetModel();
    if (m_devices.size() != before)
        Q_EMIT countChanged();
}

void DeviceListModel::setThisComputerSerialNumber(const QString &serialNumber) {
    if (serialNumber == m_thisComputerSerialNumber)
        return;
    m_thisComputerSerialNumber = serialNumber;
    // An empty model has no index range to report. With three rows, rows 0 to 2 are refreshed.
    if (!m_devices.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_devices.size()) - 1), {ItemRole});
}

int DeviceListModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant DeviceListModel::data(const QModelIndex &index, int role) const {
    if (role != ItemRole || !index.isValid() || index.row() >= m_devices.size())
        return {};
    return QVariant::fromValue(DeviceRow(m_devices.at(index.row()), m_thisComputerSerialNumber));
}

QHash<int, QByteArray> DeviceListModel::roleNames() const {
    return {{ItemRole, QByteArrayLiteral("item")}};
}

} // namespace corvane
