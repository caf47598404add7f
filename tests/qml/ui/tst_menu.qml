import QtQuick
import QtTest
import Corvane.UiKit

Item {
    id: root
    width: 1280
    height: 800

    property int logouts: 0

    MenuWrapper {
        id: wrapper
        x: 1100; y: 20; width: 160; height: 40
        items: [
            MenuAction {
                title: "Log out"
                icon: "assets/visual/icons/exit.svg"
                tapAction: function() { root.logouts++ }
            }
        ]
        Text { text: wrapper.isMenuOpen ? "open" : "closed" }
    }

    MenuWrapper {
        id: empty
        x: 100; y: 300; width: 160; height: 40
        Text { text: "no items" }
    }

    SignalSpy { id: openSpy; target: wrapper; signalName: "isMenuOpenChanged" }

    TestCase {
        name: "Menu"
        when: windowShown

        function test_openAndCloseFlag() {
            openSpy.clear()
            verify(!wrapper.isMenuOpen)
            mouseClick(wrapper)
            verify(wrapper.isMenuOpen)
            tryCompare(wrapper, "menuVisible", true)
            const menu = wrapper.menu
            // The worked example: right edge 8 from the window's, top 10 below the anchor.
            const topLeft = menu.mapToItem(null, 0, 0)
            compare(topLeft.x + menu.width, 1272)
            compare(topLeft.y, 70)
            compare(menu.width, 200)
            // A tap on an entry runs its action and does not close the menu by itself.
            const entry = findChild(menu, "menuAction")
            mouseClick(entry)
            compare(root.logouts, 1)
            verify(wrapper.isMenuOpen)
            // A click outside closes it; the flag clears once the fade-out is over.
            mouseClick(root, 200, 600)
            tryCompare(wrapper, "menuVisible", false, 1000)
            verify(!wrapper.isMenuOpen)
            compare(openSpy.count, 2)
        }

        function test_emptyMenuIsInert() {
            verify(!empty.interactive)
            mouseClick(empty)
            wait(200)
            verify(!empty.isMenuOpen)
            verify(!empty.menuVisible)
            verify(!findChild(empty, "gesturePointer").visible)
        }
    }
}
