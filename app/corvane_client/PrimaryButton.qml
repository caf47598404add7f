import QtQuick
import QtQuick.Controls

// The filled red action button of the application's dialogs.
Button {
    id: button

    contentItem: Text {
        text: button.text
        color: "#ffffff"
        font.pixelSize: 14
        font.weight: Font.Medium
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    background: Rectangle {
        implicitWidth: 110
        implicitHeight: 36
        radius: 8
        color: button.down ? "#a5282a" : (button.hovered ? "#d34547" : "#c63031")
    }
}
