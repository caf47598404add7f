import QtQuick
import QtQuick.Layouts
import Corvane.AppTheme
import Corvane.UiKit

// One side bar entry: selection marker, icon and a label that fades with the strip's width.
GestureArea {
    id: listItem

    required property SideBarItem item
    required property int itemIndex

    readonly property SideBarController controller: SideBarRules.ofRequired(listItem)
    readonly property bool selected: listItem.controller !== null && listItem.controller.selectedIndex === listItem.itemIndex
    readonly property color basicColor: AppTheme.colors.secondaryText
    property color textColor: listItem.basicColor
    property color iconColor: listItem.basicColor
    readonly property color shownTextColor: listItem.selected ? AppTheme.colors.primaryText : listItem.textColor
    readonly property color shownIconColor: listItem.selected ? AppTheme.colors.accent : listItem.iconColor
    readonly property real labelOpacity: SideBarRules.easeIn(listItem.controller ? listItem.controller.value : 1)

    hoverEffect: GestureRules.Custom
    tapOpacity: 0.5
    color: listItem.selected ? AppTheme.colors.onSelected : AppTheme.colors.primary
    tapAction: function(context) {
        if (listItem.item.tapAction)
            listItem.item.tapAction(context)
        const controller = SideBarRules.ofRequired(listItem)
        if (controller)
            controller.selectIndex(listItem.itemIndex)
    }
    fillContent: true
    implicitHeight: 72
    // The list clips its entries, so the ring is drawn inside.
    focusRingOffset: -2
    // One Tab stop for the whole strip, on the selected entry; the arrows move between entries. An
    // entry keeps its stop while it holds the focus (a click elsewhere may select another).
    activeFocusOnTab: listItem.selected || listItem.activeFocus
    Keys.onUpPressed: listItem.stepRequested(-1)
    Keys.onDownPressed: listItem.stepRequested(1)
    Accessible.role: Accessible.PageTab
    Accessible.name: listItem.item.title
    Accessible.selectable: true
    Accessible.selected: listItem.selected

    // Up (-1) or Down (+1) from this entry; the strip decides where that lands.
    signal stepRequested(int step)

    onEntered: {
        listItem.textColor = AppTheme.colors.primaryText
        listItem.iconColor = AppTheme.colors.accent
    }
    onExited: {
        listItem.textColor = listItem.basicColor
        listItem.iconColor = listItem.basicColor
    }

    RowLayout {
        spacing: 0

        // The marker: rounded on its right-hand side only.
        Item {
            Layout.preferredWidth: 3
            Layout.fillHeight: true
            clip: true
            Rectangle {
                x: -3
                width: 6
                anchors.verticalCenter: parent.verticalCenter
                height: listItem.selected ? parent.height : 0
                radius: 3
                color: listItem.selected ? AppTheme.colors.accent : "transparent"
            }
        }
        Item { Layout.preferredWidth: 23 }
        AppIcon {
            objectName: "sideBarIcon"
            Layout.topMargin: 24
            Layout.bottomMargin: 24
            Layout.preferredWidth: 24
            Layout.preferredHeight: 24
            path: listItem.item.icon
            color: listItem.shownIconColor
        }
        Item { Layout.preferredWidth: 12 }
        Text {
            objectName: "sideBarLabel"
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            text: SideBarRules.nonBreaking(listItem.item.title)
            maximumLineCount: 1
            wrapMode: Text.NoWrap
            clip: true
            font: AppTheme.theme.bodyLarge
            color: listItem.shownTextColor
            opacity: listItem.labelOpacity
        }
        Item { Layout.preferredWidth: 14 }
    }
}
