#pragma once

#include "domain/device/device.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace corvane {

// What one table row shows of a device, the dates already written in UTC.
class DeviceRow {
    Q_GADGET
    QML_VALUE_TYPE(deviceRow)
    Q_PROPERTY(QString name READ name FINAL)
    Q_PROPERTY(QString model READ model FINAL)
    Q_PROPERTY(QString serialNumber READ serialNumber FINAL)
    Q_PROPERTY(QString system READ system FINAL)
    Q_PROPERTY(QString systemIcon READ systemIcon FINAL)
    Q_PROPERTY(bool thisComputer READ isThisComputer FINAL)
    Q_PROPERTY(QString addedDate READ addedDate FINAL)
    Q_PROPERTY(QString lastUpdated READ lastUpdated FINAL)

public:
    DeviceRow() = default;
    // `thisComputerSerialNumber`: this computer's, trimmed; empty when unknown.
    explicit DeviceRow(const Device &device, const QString &thisComputerSerialNumber = {});

    QString name() const { return m_name; }
    QString model() const { return m_model; }
    QString serialNumber() const { return m_serialNumber; }
    // The operating system's value name ("macos").
    QString system() const { return m_system; }
    // The picture of its operating system.
    QString systemIcon() const { return m_systemIcon; }
    // The row of the computer the client runs on.
    bool isThisComputer() const { return m_thisComputer; }
    QString addedDate() const { return m_addedDate; }
    QString lastUpdated() const { return m_lastUpdated; }

    bool operator==(const DeviceRow &) const = default;

private:
    QString m_name;
    QString m_model;
    QString m_serialNumber;
    QString m_system;
    QString m_systemIcon;
    bool m_thisComputer = false;
    QString m_addedDate;
    QString m_lastUpdated;
};

} // namespace corvane
