import QtQuick
import Corvane.AppTheme

// Its content on white with the theme's soft shadow (0x07000000, blur 4, spread 4, no offset).
Item {
    id: box

    default property alias content: surface.data
    property real radius: 0

    implicitWidth: surface.childrenRect.width
    implicitHeight: surface.childrenRect.height

    BoxShadow {
        target: surface
        blur: 4
        spreadDistance: 4
        radius: box.radius
        color: AppTheme.colors.shadow
    }

    Rectangle {
        id: surface
        anchors.fill: parent
        radius: box.radius
        color: AppTheme.colors.primary
    }
}
