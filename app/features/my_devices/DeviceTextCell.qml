import QtQuick
import Corvane.AppTheme

// One line of a device's text, centred in its cell and cut with an ellipsis when too long.
Item {
    id: cell

    property var item
    property int column
    property alias text: label.text
    property alias font: label.font

    implicitHeight: label.implicitHeight

    Text {
        id: label
        anchors.centerIn: parent
        width: Math.min(label.implicitWidth, cell.width)
        font: AppTheme.font(14, 400)
        color: AppTheme.colors.primaryText
        elide: Text.ElideRight
        textFormat: Text.PlainText
    }
}
