import QtQuick
import Corvane.AppTheme

// The country's flag, 30 by 20, with a one-pixel border around the picture. A code without a flag
// shows nothing and takes no space.
Item {
    id: flag

    property string countryCode
    readonly property url source: AppTheme.flagUrl(flag.countryCode)
    readonly property bool known: flag.source.toString().length > 0

    visible: flag.known
    Accessible.role: Accessible.Graphic
    Accessible.name: qsTrId("generalScreen.flag").arg(flag.countryCode.toUpperCase())
    implicitWidth: flag.known ? 30 + 2 : 0
    implicitHeight: flag.known ? 20 + 2 : 0
    width: implicitWidth
    height: implicitHeight

    Rectangle {
        anchors.fill: parent
        color: "transparent"
        border.width: 1
        border.color: AppTheme.colors.border
    }

    Image {
        objectName: "flagImage"
        x: 1
        y: 1
        width: 30
        height: 20
        fillMode: Image.Stretch
        smooth: true
        source: flag.source
        sourceSize: Qt.size(60, 40)
    }
}
