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

    property Item _overlayEntry: null

    width: sideBar.controller ? sideBar.controller.sizeValue : SideBarRules.extendedWidth

    function _createOverlay() {
        if (sideBar._overlayEntry || !sideBar.Window.window)
            return
        // The position is read once, after the first frame.
        const origin = sideBar.mapToItem(null, 0, 0)
        const layer = sideBar.Overlay.overlay ? sideBar.Overlay.overlay : sideBar.Window.window.contentItem
        sideBar._overlayEntry = toggleComponent.createObject(layer, {
            sideBarContext: sideBar,
            sideBarLeft: origin.x,
            sideBarTop: origin.y
        })
    }

    Component.onCompleted: Qt.callLater(sideBar._createOverlay)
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
                required property int index
                width: list.width
                item: sideBar.items[index]
                itemIndex: index
            }
            ScrollBar.vertical: ScrollBar {
                policy: ScrollBar.AsNeeded
            }
        }
    }
}
