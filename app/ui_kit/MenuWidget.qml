import QtQuick
import Corvane.AppTheme
import Corvane.UiKit

// The menu card: white, rounded, softly shadowed, as tall as its entries.
Item {
    id: menu

    property list<MenuItem> items
    property real menuWidth: 200
    // What assistive tools call the menu: usually the name of the control that opens it.
    property string title

    implicitWidth: menu.menuWidth
    implicitHeight: entries.implicitHeight
    width: menu.menuWidth
    height: entries.implicitHeight
    Accessible.role: Accessible.PopupMenu
    Accessible.name: menu.title

    // Gives the keyboard focus to entry `index`, round at the ends.
    function focusEntry(index) {
        const count = entryList.count
        if (count === 0)
            return
        const entry = entryList.itemAt(((index % count) + count) % count)
        if (entry)
            entry.forceActiveFocus(Qt.TabFocusReason)
    }

    BoxShadow {
        target: card
        blur: 10
        radius: 8
        color: AppTheme.colors.raisedShadow
    }

    Rectangle {
        id: card
        anchors.fill: parent
        radius: 8
        color: AppTheme.colors.primary
        clip: true

        Column {
            id: entries
            width: parent.width
            Repeater {
                id: entryList
                model: menu.items.length
                delegate: MenuActionWidget {
                    id: entry
                    required property int index
                    width: menu.menuWidth
                    action: menu.items[entry.index] as MenuAction
                    Keys.onUpPressed: menu.focusEntry(entry.index - 1)
                    Keys.onDownPressed: menu.focusEntry(entry.index + 1)
                    Keys.onTabPressed: menu.focusEntry(entry.index + 1)
                    Keys.onBacktabPressed: menu.focusEntry(entry.index - 1)
                }
            }
        }
    }
}
