import QtQuick
import Corvane.AppTheme
import Corvane.Features.General
import Corvane.UiKit

// A white circle with a ring in the status colour; inside, the connection icon over the network
// text, or over a loader while the device status is awaited.
Item {
    id: indicator

    required property connectionDataView view
    readonly property real diameter: 280
    readonly property real ringWidth: 20
    readonly property real bottomGap: 50
    // The text's lower edge sits bottomGap above the inner circle's bottom; wider than the circle is
    // there, it would run into the ring.
    readonly property real textRoom: {
        const r = indicator.diameter / 2 - indicator.ringWidth
        const d = r - indicator.bottomGap
        return 2 * Math.sqrt(r * r - d * d) - 8
    }

    implicitWidth: indicator.diameter
    implicitHeight: indicator.diameter
    width: indicator.diameter
    height: indicator.diameter
    Accessible.role: Accessible.Indicator
    Accessible.name: !indicator.view.valid ? ""
                     : indicator.view.ringLoader ? qsTrId("accessibility.loading") : qsTrId(indicator.view.ringKey)
    // What the ring's colour says, in words.
    Accessible.description: indicator.view.valid ? qsTrId(indicator.view.stateKey) : ""

    BoxShadow {
        target: circle
        blur: 18
        spreadDistance: 25
        radius: circle.radius + 25
        color: AppTheme.colors.raisedShadow
    }

    Rectangle {
        id: circle
        objectName: "connectionRing"
        anchors.fill: parent
        radius: width / 2
        color: AppTheme.colors.primary
        border.width: indicator.ringWidth
        border.color: indicator.view.ringColor

        Item {
            id: inside
            anchors.fill: parent
            anchors.margins: indicator.ringWidth

            Item {
                id: iconSpace
                anchors.top: parent.top
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: bottomBlock.top

                AppIcon {
                    objectName: "connectionIcon"
                    Accessible.role: Accessible.Graphic
                    Accessible.name: qsTrId("generalScreen.connectionPicture")
                    anchors.centerIn: parent
                    path: "assets/visual/icons/connection_icon.svg"
                    size: indicator.diameter / 1.9
                }
            }

            Item {
                id: bottomBlock
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.bottomMargin: indicator.bottomGap
                height: indicator.view.ringLoader ? ringLoader.height : ringText.height

                AppLoader {
                    id: ringLoader
                    objectName: "ringLoader"
                    anchors.horizontalCenter: parent.horizontalCenter
                    size: AppLoader.Medium
                    visible: indicator.view.ringLoader
                }

                Text {
                    id: ringText
                    objectName: "ringText"
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(implicitWidth, indicator.textRoom)
                    visible: !indicator.view.ringLoader
                    text: qsTrId(indicator.view.ringKey)
                    font: AppTheme.font(17, 400)
                    color: AppTheme.colors.secondaryText
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                }
            }
        }
    }
}
