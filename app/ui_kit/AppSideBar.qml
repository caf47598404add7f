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

    // The strip's top-left in window coordinates. Reading the geometry of every ancestor ties it to
    // all of them, so it follows layouts and page changes long after the first frame.
    readonly property point windowPosition: {
        let geometry = 0
        for (let item = sideBar; item; item = item.parent)
            geometry += item.x + item.y + item.scale + item.rotation
        return sideBar.mapToItem(null, 0, 0)
    }

    property Item _overlayEntry: null

    // Implicit too, so a layout gives the strip its animated width.
    implicitWidth: sideBar.controller ? sideBar.controller.sizeValue : SideBarRules.extendedWidth
    width: sideBar.implicitWidth

    // Selects the entry `step` away from `from` (round at the ends) and gives it the keyboard focus.
    function stepSelection(from, step) {
        const count = sideBar.items.length
        if (count === 0)
            return
        const to = ((from + step) % count + count) % count
        list.positionViewAtIndex(to, ListView.Contain)
        const target = list.itemAtIndex(to)
        if (!target)
            return
        // Focus first: the entry left behind gives up its Tab stop only once it has lost the focus.
        target.forceActiveFocus(Qt.TabFocusReason)
        target.activate()
    }

    function _createOverlay() {
        if (sideBar._overlayEntry || !sideBar.Window.window)
            return
        // The button floats above the window's content (the controls' popup overlay hides itself
        // while no popup is open), so it is placed by the strip's window position.
        const layer = sideBar.Window.window.contentItem
        sideBar._overlayEntry = toggleComponent.createObject(layer, {
            sideBarContext: sideBar,
            sideBarLeft: Qt.binding(function() { return sideBar.windowPosition.x }),
            sideBarTop: Qt.binding(function() { return sideBar.windowPosition.y })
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
            Accessible.role: Accessible.PageTabList
            Accessible.name: qsTrId("sideBar.navigation")
            model: sideBar.items.length
            delegate: SideBarListItem {
                id: entry
                required property int index
                width: sideBar.width
                item: sideBar.items[entry.index]
                itemIndex: entry.index
                onStepRequested: function(step) {
                    sideBar.stepSelection(entry.index, step)
                }
            }
            ScrollBar.vertical: ScrollBar {
                policy: ScrollBar.AsNeeded
                // Screen readers stop at a scroll bar: it says what it scrolls.
                Accessible.name: qsTrId("sideBar.navigation")
            }
        }
    }
}
