import QtQuick
import QtQuick.Controls
import Corvane.UiKit

// The navigation strip: a shadowed column of items whose width follows the controller, and the
// owner of the floating toggle button that sits on its right edge.
AppShadowBox {
    id: sideBar

    property list<SideBarItem> items
    readonly property SideBarController controller: SideBarRules.ofRequired(sideBar)
    readonly property Item toggleButton: sideBar._overlayEntry
    readonly property ListView list: list

    property Item _overlayEntry: null

    width: sideBar.controller ? sideBar.controller.sizeValue : SideBarRules.extendedWidth

    function _createOverlay() {
        if (sideBar._overlayEntry || !sideBar.Window.window)
            return
        // The position is read once, after the first frame. The button floats above the window's
        // content (the controls' popup overlay hides itself while no popup is open).
        const origin = sideBar.mapToItem(null, 0, 0)
        const layer = sideBar.Window.window.contentItem
        sideBar._overlayEntry = toggleComponent.createObject(layer, {
            sideBarContext: sideBar,
            sideBarLeft: origin.x,
            sideBarTop: origin.y
        })
    }

    // After the first frame, and as soon as the strip is in a window.
    Component.onCompleted: Qt.callLater(sideBar._createOverlay)
    Window.onWindowChanged: Qt.callLater(sideBar._createOverlay)
    Component.onDestruction: {
        if (sideBar._overlayEntry)
            sideBar._overlayEntry.destroy()
    }

    Component {
        id: toggleComponent
        OverlayMenuToggleButton {}
    }

    Column {
        anchors.fill: parent

        ListView {
            id: list
            width: parent.width
            height: parent.height - 10
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: sideBar.items.length
            delegate: SideBarListItem {
                id: entry
                required property int index
                width: sideBar.width
                item: sideBar.items[entry.index]
                itemIndex: entry.index
            }
            ScrollBar.vertical: ScrollBar {
                policy: ScrollBar.AsNeeded
            }
        }
    }
}
