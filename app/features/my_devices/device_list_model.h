#pragma once

#include "domain/device/device.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

namespace corvane {

// The device table's rows, in the backend's order. A row's DeviceRow (its dates written out) is made
// when a view asks for it, so a long list costs only the rows on screen.
class DeviceListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Held by the My devices bloc")
    Q_PROPERTY(int count READ count NOTIFY countChanged FINAL)

public:
    // "item": the row's DeviceRow, what AppTable hands each cell.
    enum Roles { ItemRole = Qt::UserRole + 1 };

    using QAbstractListModel::QAbstractListModel;

    int count() const { return int(m_devices.size()); }
    // Replaces every row. The list is shared, not copied; the very list already shown changes nothing.
    void setDevices(const QList<Device> &devices);
    // This computer's serial number, trimmed (empty: unknown): its row is marked.
    void setThisComputerSerialNumber(const QString &serialNumber);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    QList<Device> m_devices;
    QString m_thisComputerSerialNumber;
};

} // namespace corvane
