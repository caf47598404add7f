import QtQuick
import QtTest
import Corvane.UiKit
import Corvane.AppTheme

Item {
    id: root
    width: 900
    height: 600

    property var reported: []
    property var calls: []

    SideBarControllerWidget {
        id: controller
        anchors.fill: parent
        isExtended: true
        selectedIndex: 0
        // Like the home page, the owner keeps the flag and passes it back in.
        onExtendedChanged: function(extended) {
            root.reported.push(extended)
            controller.isExtended = extended
        }

        AppSideBar {
            id: sideBar
            y: 80
            height: 400
            items: [
                SideBarItem {
                    title: "General"
                    icon: "assets/visual/icons/general.svg"
                    tapAction: function() { root.calls.push("tap 0:" + controller.sideBarController.selectedIndex) }
                },
                SideBarItem {
                    title: "My devices"
                    icon: "assets/visual/icons/my_devices.svg"
                    tapAction: function() { root.calls.push("tap 1:" + controller.sideBarController.selectedIndex) }
                }
            ]
        }
    }

    TestCase {
        name: "SideBar"
        when: windowShown

        function item(index) {
            return sideBar.list.itemAtIndex(index)
        }

        function init() {
            root.reported = []
            root.calls = []
            controller.isExtended = true
            tryCompare(sideBar, "width", 246, 2000)
            tryVerify(function() { return sideBar.toggleButton !== null && sideBar.toggleButton.isSizeKnown }, 2000)
        }

        function test_startsExtended() {
            compare(sideBar.width, 246)
            const label = findChild(item(0), "sideBarLabel")
            compare(label.opacity, 1)
            // Arrow at a quarter turn: pointing left.
            compare(sideBar.toggleButton.arrowTurns, 0.25)
        }

        function test_toggleAnimatesAndReportsOnce() {
            const button = sideBar.toggleButton
            compare(button.opacity, 1)
            // Centred on the strip's right edge, 36 below its top.
            compare(button.x + button.width / 2, sideBar.mapToItem(null, 0, 0).x + sideBar.width)
            compare(button.y + button.height / 2, sideBar.mapToItem(null, 0, 0).y + 36)
            mouseClick(button)
            compare(root.reported, [false])
            verify(sideBar.width > 76)
            tryCompare(sideBar, "width", 76, 1000)
            compare(root.reported.length, 1)
            compare(findChild(item(0), "sideBarLabel").opacity, 0)
            compare(button.arrowTurns, 0.75)
            // The button followed the edge.
            compare(button.x + button.width / 2, sideBar.mapToItem(null, 0, 0).x + 76)
            mouseClick(button)
            tryCompare(sideBar, "width", 246, 1000)
            compare(root.reported, [false, true])
        }

        function test_narrowingWindowCollapsesOnlyPastThreshold() {
            // The test window's own resizes may have left a baseline.
            controller.widthWatch.reset()
            controller.windowMetricsChanged(1400)
            controller.windowMetricsChanged(1390)
            verify(controller.currentlyExtended)
            verify(controller.widthWatch.hasBaseline)
            controller.windowMetricsChanged(1389)
            verify(!controller.currentlyExtended)
            verify(!controller.widthWatch.hasBaseline)
            compare(root.reported, [false])
            tryCompare(sideBar, "width", 76, 1000)
            // Widening never extends it.
            controller.windowMetricsChanged(1000)
            controller.windowMetricsChanged(2000)
            verify(!controller.currentlyExtended)
            compare(root.reported, [false])
        }

        function test_itemTapRunsActionThenSelects() {
            mouseClick(item(1))
            compare(root.calls, ["tap 1:0"])
            compare(controller.sideBarController.selectedIndex, 1)
            verify(item(1).selected)
            verify(!item(0).selected)
            mouseClick(item(0))
            compare(controller.sideBarController.selectedIndex, 0)
        }

        function test_hoverColours() {
            const unselected = item(1)
            mouseMove(unselected, 100, 30)
            tryVerify(function() { return Qt.colorEqual(findChild(unselected, "sideBarLabel").color, "#353535") }, 1000)
            verify(Qt.colorEqual(unselected.shownIconColor, "#c63031"))
            mouseMove(root, 890, 590)
            tryVerify(function() { return Qt.colorEqual(findChild(unselected, "sideBarLabel").color, "#767676") }, 1000)
            verify(Qt.colorEqual(unselected.shownIconColor, "#767676"))
            // A selected item keeps its selected colours.
            const selected = item(0)
            verify(Qt.colorEqual(selected.shownIconColor, "#c63031"))
            verify(Qt.colorEqual(selected.color, "#fcf4f4"))
        }

        function test_labelsDoNotBreakBetweenWords() {
            const label = findChild(item(1), "sideBarLabel")
            compare(label.text, "My\u00a0devices")
            compare(label.lineCount, 1)
        }
    }
}
