import QtQuick
import Corvane.AppTheme
import Corvane.Features.General
import Corvane.UiKit

// The card with the public address and its place; absent values show as undefined.
Item {
    id: card

    property var ip
    property var location
    property string flagCode

    implicitWidth: 350
    implicitHeight: rows.implicitHeight + 2 * 20

    BoxShadow {
        target: surface
        blur: 10
        offsetY: 4
        radius: surface.radius
        color: AppTheme.colors.raisedShadow
    }

    Rectangle {
        id: surface
        anchors.fill: parent
        color: AppTheme.colors.primary
        radius: 6
        border.width: 1
        border.color: AppTheme.colors.border

        Column {
            id: rows
            x: 24
            y: 20
            width: surface.width - 2 * 24
            spacing: 12

            ConnectionDataRow {
                objectName: "ipRow"
                width: rows.width
                title: qsTrId("generalScreen.ipTitle")
                value: card.ip
            }

            ConnectionDataRow {
                objectName: "locationRow"
                width: rows.width
                title: qsTrId("generalScreen.locationTitle")
                value: card.location
                flagCode: card.flagCode
            }
        }
    }
}
