import QtQuick
import Corvane.AppTheme
import Corvane.UiKit
import Corvane.Features.MyDevices

// The cells of a device's row: its system's picture, name and model, serial number and the two dates
// (UTC). One set serves every row; the table builds cells from it for the rows on screen.
QtObject {
    id: deviceCells

    readonly property Component systemCell: Component {
        Item {
            id: cell
            property var item
            property int column
            implicitHeight: MyDevicesLayout.systemIconSize
            OperatingSystemWidget {
                anchors.centerIn: parent
                icon: cell.item ? cell.item.systemIcon : "assets/visual/icons/computer.svg"
            }
        }
    }
    readonly property Component nameAndModelCell: Component {
        Item {
            id: cell
            property var item
            property int column
            readonly property bool thisComputer: cell.item ? cell.item.thisComputer : false
            readonly property real markerRoom: cell.thisComputer ? marker.width + 8 : 0
            implicitHeight: lines.implicitHeight
            Column {
                id: lines
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(Math.max(name.implicitWidth, model.implicitWidth + cell.markerRoom), cell.width)
                Text {
                    id: name
                    objectName: "deviceName"
                    width: parent.width
                    text: cell.item ? cell.item.name : ""
                    textFormat: Text.PlainText
                    font: AppTheme.font(14, 400)
                    color: AppTheme.colors.primaryText
                    elide: Text.ElideRight
                }
                Text {
                    id: model
                    objectName: "deviceModel"
                    // The marker sits on the model's line, so the name, which tells the rows apart, keeps
                    // the column's whole width; the model is elided first.
                    width: cell.thisComputer
                           ? Math.max(0, Math.min(model.implicitWidth, parent.width - cell.markerRoom))
                           : parent.width
                    text: cell.item ? cell.item.model : ""
                    textFormat: Text.PlainText
                    font: AppTheme.font(14, 400)
                    color: AppTheme.colors.primaryText
                    elide: Text.ElideRight
                }
            }
            Rectangle {
                id: marker
                objectName: "thisComputerMarker"
                visible: cell.thisComputer
                x: lines.x + model.width + 8
                y: lines.y + model.y + (model.height - marker.height) / 2
                width: markerText.implicitWidth + 14
                height: markerText.implicitHeight + 2
                radius: height / 2
                color: AppTheme.colors.onSelected
                border.color: AppTheme.colors.accent
                border.width: 1
                Accessible.role: Accessible.StaticText
                Accessible.name: markerText.text
                Accessible.ignored: !marker.visible
                Text {
                    id: markerText
                    anchors.centerIn: parent
                    text: qsTrId("myDevices.thisComputer")
                    textFormat: Text.PlainText
                    font: AppTheme.font(11, 600)
                    color: AppTheme.colors.accent
                }
            }
        }
    }
    readonly property Component serialNumberCell: Component {
        DeviceTextCell {
            id: cell
            objectName: "deviceSerialNumber"
            text: cell.item ? cell.item.serialNumber : ""
        }
    }
    readonly property Component addedDateCell: Component {
        DeviceTextCell {
            id: cell
            objectName: "deviceAddedDate"
            text: cell.item ? cell.item.addedDate : ""
            font: AppTheme.font(14, 600)
        }
    }
    readonly property Component lastUpdatedCell: Component {
        DeviceTextCell {
            id: cell
            objectName: "deviceLastUpdated"
            text: cell.item ? cell.item.lastUpdated : ""
            font: AppTheme.font(14, 600)
        }
    }

    property list<Component> cells: [
        deviceCells.systemCell, deviceCells.nameAndModelCell, deviceCells.serialNumberCell,
        deviceCells.addedDateCell, deviceCells.lastUpdatedCell
    ]
}
