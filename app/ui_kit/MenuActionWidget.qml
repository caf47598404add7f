import QtQuick
import Corvane.AppTheme
import Corvane.UiKit

// One menu entry: icon and title; the background blends to a light grey while hovered.
GestureArea {
    id: entry

    required property MenuAction action

    objectName: "menuAction"
    hoverEffect: GestureRules.Color
    hoverColor: AppTheme.colors.menuHoverTint
    tapOpacity: 0.7
    padding: 12
    // The card clips its entries, so the ring is drawn inside.
    focusRingOffset: -2
    Accessible.role: Accessible.MenuItem
    Accessible.name: entry.action ? entry.action.title : ""
    Accessible.checkable: entry.action ? entry.action.checkable : false
    Accessible.checked: entry.action ? entry.action.checkable && entry.action.checked : false
    // The tap alone does not close the menu; the entry's action decides.
    tapAction: function(context) {
        if (entry.action && entry.action.tapAction)
            entry.action.tapAction(context)
    }

    Row {
        spacing: 12
        AppIcon {
            anchors.verticalCenter: parent.verticalCenter
            path: entry.action ? entry.action.icon : ""
            size: 20
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: entry.action ? entry.action.title : ""
            font: AppTheme.font(14, 400)
            color: AppTheme.colors.primaryText
        }
    }
}
