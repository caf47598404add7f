import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtTest
import Corvane.UiKit

// The toggle button on a side bar that a layout places, in pages that a stack view replaces.
Item {
    id: root
    width: 900
    height: 600

    property real leadingWidth: 100

    Component {
        id: pageComponent

        SideBarControllerWidget {
            readonly property Item sideBar: bar
            isExtended: true

            ColumnLayout {
                anchors.fill: parent
                spacing: 0

                Item {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 80
                }

                RowLayout {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    spacing: 0

                    Item {
                        Layout.preferredWidth: root.leadingWidth
                        Layout.fillHeight: true
                    }
                    AppSideBar {
                        id: bar
                        Layout.fillHeight: true
                        items: [
                            SideBarItem { title: "General"; icon: "assets/visual/icons/general.svg" }
                        ]
                    }
                    Item {
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                    }
                }
            }
        }
    }

    Component {
        id: plainPage
        Rectangle { color: "white" }
    }

    StackView {
        id: pages
        anchors.fill: parent
        initialItem: pageComponent
    }

    TestCase {
        name: "SideBarPlacement"
        when: windowShown

        function measuredButton(sideBar) {
            tryVerify(function() { return sideBar.toggleButton !== null && sideBar.toggleButton.isSizeKnown }, 2000)
            return sideBar.toggleButton
        }

        // Centred on the strip's right edge, 36 below its top, wherever the strip is now.
        function verifyOnEdge(sideBar) {
            const button = measuredButton(sideBar)
            const origin = sideBar.mapToItem(null, 0, 0)
            compare(button.x + button.width / 2, origin.x + sideBar.width)
            compare(button.y + button.height / 2, origin.y + 36)
        }

        function toggleButtons() {
            const layer = root.Window.window.contentItem
            const result = []
            for (let i = 0; i < layer.children.length; ++i) {
                if (layer.children[i].objectName === "sideBarToggleButton")
                    result.push(layer.children[i])
            }
            return result
        }

        function init() {
            root.leadingWidth = 100
            tryCompare(pages, "busy", false)
        }

        function test_followsTheStrip_data() {
            return [
                { tag: "first page", replace: false },
                { tag: "replaced page", replace: true }
            ]
        }
        function test_followsTheStrip(data) {
            if (data.replace) {
                const before = pages.currentItem
                pages.replace(pageComponent)
                verify(pages.currentItem !== before)
                tryCompare(pages, "busy", false)
                // The replaced page's button went with it.
                tryVerify(function() { return toggleButtons().length === 1 }, 2000)
            }
            const sideBar = pages.currentItem.sideBar
            tryCompare(sideBar, "x", 100)
            compare(sideBar.mapToItem(null, 0, 0), Qt.point(100, 80))
            verifyOnEdge(sideBar)
            compare(toggleButtons(), [sideBar.toggleButton])
            // The layout moves the strip later on.
            root.leadingWidth = 160
            tryCompare(sideBar, "x", 160)
            verifyOnEdge(sideBar)
        }

        function test_hidesWithItsPage() {
            const sideBar = pages.currentItem.sideBar
            const button = measuredButton(sideBar)
            verify(button.visible)
            pages.push(plainPage)
            tryCompare(pages, "busy", false)
            verify(!sideBar.visible)
            verify(!button.visible)
            pages.pop()
            tryCompare(pages, "busy", false)
            verify(button.visible)
            verifyOnEdge(sideBar)
        }
    }
}
