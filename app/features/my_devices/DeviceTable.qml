import QtQuick
import Corvane.AppTheme
import Corvane.UiKit
import Corvane.Features.MyDevices

// The devices in the backend's order under a fixed header: system, name and model, serial number,
// added and last updated. No sorting, selection or row actions.
AppTable {
    id: table

    // DeviceRow values.
    required property var devices
    // Marks the row with this serial number; empty marks none.
    property string thisComputerSerialNumber: ""

    objectName: "deviceTable"
    header: AppTableHeader {
        textStyle: AppTheme.font(14, 400)
        textColor: AppTheme.colors.secondaryText
        columns: [
            AppTableColumn { title: qsTrId("myDevices.os"); width: MyDevicesLayout.systemColumnWidth },
            AppTableColumn { title: qsTrId("myDevices.nameAndModel") },
            AppTableColumn { title: qsTrId("myDevices.serialNumber") },
            AppTableColumn { title: qsTrId("myDevices.addedDate") },
            AppTableColumn { title: qsTrId("myDevices.lastUpdated") }
        ]
    }

    onDevicesChanged: table.rebuildRows()
    Component.onCompleted: table.rebuildRows()

    function rebuildRows() {
        const old = Array.from(table.rows)
        const rows = []
        for (let i = 0; i < table.devices.length; ++i)
            rows.push(rowComponent.createObject(table, { item: table.devices[i] }))
        table.rows = rows
        old.forEach(function(row) { row.destroy() })
    }

    Component {
        id: rowComponent
        DeviceTableRow {
            thisComputerSerialNumber: table.thisComputerSerialNumber
        }
    }
}
