import QtQuick
import Corvane.AppTheme
import Corvane.Features.MyDevices

// The device table on a rounded card, inset on every side. The card is as high as its rows or as
// the page allows; then the rows scroll under the fixed header.
Item {
    id: content

    // The bloc's device list.
    required property DeviceListModel devices
    // What lies around the card; it rounds the card's corners over the table's square ones.
    property color backgroundColor: AppTheme.colors.primary

    readonly property real inset: MyDevicesLayout.cardInset
    readonly property Item card: card
    readonly property DeviceTable table: table

    objectName: "myDevicesContent"

    // Drawn outside the card's edge.
    Rectangle {
        x: card.x - 1
        y: card.y - 1
        width: card.width + 2
        height: card.height + 2
        radius: MyDevicesLayout.cardRadius + 1
        color: "transparent"
        border.color: AppTheme.colors.border
        border.width: 1
    }

    Item {
        id: card
        objectName: "myDevicesCard"
        x: content.inset
        y: content.inset
        width: Math.max(0, content.width - 2 * content.inset)
        height: MyDevicesLayout.cardHeight(content.devices ? content.devices.count : 0,
                                           content.height - 2 * content.inset)
        clip: true

        DeviceTable {
            id: table
            anchors.fill: parent
            devices: content.devices
        }

        // Qt Quick clips to rectangles only: a ring in the surrounding colour, whose inner edge is the
        // card's rounded outline, hides the table's square corners.
        Rectangle {
            readonly property real ring: MyDevicesLayout.cardRadius
            anchors.fill: parent
            anchors.margins: -ring
            radius: MyDevicesLayout.cardRadius + ring
            color: "transparent"
            border.color: content.backgroundColor
            border.width: ring
        }
    }
}
