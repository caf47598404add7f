import QtQuick
import Corvane.AppTheme
import Corvane.UiKit

// A centred picture, description and button, for empty and failed pages.
Item {
    id: page

    property string icon
    property string description
    property string buttonTitle
    property var pressedAction: null

    Column {
        anchors.centerIn: parent
        spacing: 20

        AppIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            path: page.icon
            size: 100
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(implicitWidth, page.width)
            text: page.description
            Accessible.role: Accessible.StaticText
            Accessible.name: page.description
            font: AppTheme.font(16, 600)
            color: AppTheme.colors.pageStateText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
        }
        AppTextButton {
            anchors.horizontalCenter: parent.horizontalCenter
            title: page.buttonTitle
            tapAction: page.pressedAction
        }
    }
}
