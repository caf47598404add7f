import QtQuick
import QtQuick.Controls
import Corvane.AppTheme

// The filled red action button of the application's dialogs.
Button {
    id: button

    contentItem: Text {
        text: button.text
        color: AppTheme.colors.onAccent
        font: AppTheme.font(14, 500)
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    background: Rectangle {
        implicitWidth: 110
        implicitHeight: 36
        radius: 8
        color: button.down ? AppTheme.colors.accentPressed
                           : (button.hovered ? AppTheme.colors.accentHovered : AppTheme.colors.accent)
    }
}
