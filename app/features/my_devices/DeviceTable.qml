import QtQuick
import Corvane.AppTheme
import Corvane.UiKit
import Corvane.Features.MyDevices

// The devices in the backend's order under a fixed header: system, name and model, serial number,
// added and last updated. No sorting, selection or row actions. Only the rows on screen are built.
AppTable {
    id: table

    // One row per device.
    required property DeviceListModel devices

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
    model: table.devices
    cells: deviceCells.cells
    accessibleName: qsTrId("sideBar.myDevices")
    // The name tells the devices apart; the model and serial number tell like-named ones apart.
    rowAccessibleName: function(device) {
        if (!device)
            return ""
        const words = [device.name, device.model, device.serialNumber]
        if (device.thisComputer)
            words.push(qsTrId("myDevices.thisComputer"))
        return words.join(", ")
    }

    DeviceTableCells {
        id: deviceCells
    }
}
