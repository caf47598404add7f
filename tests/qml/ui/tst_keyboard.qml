import QtQuick
import QtTest
import Corvane.AppTheme
import Corvane.CoreUi
import Corvane.UiKit

// The UI kit driven by the keyboard alone, and what it tells assistive tools.
Item {
    id: root
    width: 900
    height: 600

    property var log: []

    GestureArea {
        id: first
        x: 300; y: 10; width: 120; height: 40
        tapAction: function() { root.log.push("first") }
        Rectangle { width: 100; height: 20; color: "black" }
    }
    GestureArea {
        id: inert
        x: 300; y: 60; width: 120; height: 40
        Rectangle { width: 100; height: 20; color: "black" }
    }
    AppTextButton {
        id: button
        x: 300; y: 110
        title: "Refresh"
        tapAction: function() { root.log.push("button") }
    }
    MenuWrapper {
        id: wrapper
        x: 700; y: 10; width: 160; height: 40
        Accessible.name: "Account"
        items: [
            MenuAction {
                title: "Profile"
                icon: "assets/visual/icons/general.svg"
                tapAction: function() { root.log.push("profile") }
            },
            MenuAction {
                title: "Log out"
                icon: "assets/visual/icons/exit.svg"
                tapAction: function() { root.log.push("logout") }
            }
        ]
        Text { text: "menu" }
    }

    SideBarControllerWidget {
        id: controller
        x: 0; y: 0; width: 280; height: 600
        isExtended: true
        selectedIndex: 0
        onExtendedChanged: function(extended) { controller.isExtended = extended }

        AppSideBar {
            id: sideBar
            y: 180
            height: 400
            items: [
                SideBarItem { title: "General"; tapAction: function() { root.log.push("tab 0") } },
                SideBarItem { title: "My devices"; tapAction: function() { root.log.push("tab 1") } },
                SideBarItem { title: "Settings"; tapAction: function() { root.log.push("tab 2") } }
            ]
        }
    }

    Component {
        id: popupComponent
        PopupNotificationWidget {
            width: 318
            closeAction: function() { root.log.push("close") }
        }
    }

    TestCase {
        name: "Keyboard"
        when: windowShown

        function focused() {
            return root.Window.activeFocusItem
        }

        function entry(index) {
            return sideBar.list.itemAtIndex(index)
        }

        function init() {
            root.log = []
            controller.selectedIndex = 0
            controller.sideBarController.selectIndex(0)
            tryVerify(function() { return sideBar.toggleButton !== null && sideBar.toggleButton.isSizeKnown })
            tryVerify(function() { return entry(2) !== null })
            first.forceActiveFocus()
        }

        function cleanup() {
            if (wrapper.menuVisible)
                wrapper.closeMenu()
            tryCompare(wrapper, "menuVisible", false, 1000)
        }

        function test_keysRunAnInteractiveArea_data() {
            return [
                { tag: "Return", key: Qt.Key_Return },
                { tag: "Enter", key: Qt.Key_Enter },
                { tag: "Space", key: Qt.Key_Space }
            ]
        }
        function test_keysRunAnInteractiveArea(data) {
            keyClick(data.key)
            compare(root.log, ["first"])
            // Other keys do nothing.
            keyClick(Qt.Key_A)
            keyClick(Qt.Key_Escape)
            compare(root.log, ["first"])
        }

        function test_focusRingOnlyWithTheKeyboardFocus() {
            verify(first.focusRing.visible)
            compare(first.focusRing.border.color, AppTheme.colors.link)
            // Drawn around the area, not over its content.
            verify(first.focusRing.width > first.width)
            keyClick(Qt.Key_Tab)
            verify(!first.focusRing.visible)
            verify(button.focusRing.visible)
            // A pointer click does not take the focus, so it draws no ring.
            mouseClick(wrapper)
            tryCompare(wrapper, "menuVisible", true, 1000)
            verify(!wrapper.focusRing.visible)
        }

        function test_tabSkipsInertAreasAndReachesEveryControl() {
            verify(!inert.activeFocusOnTab)
            const seen = []
            for (let i = 0; i < 6; ++i) {
                keyClick(Qt.Key_Tab)
                verify(focused() !== inert)
                seen.push(focused() === first ? "first" : focused().Accessible.name)
            }
            // Buttons, then the strip's one stop (the selected tab), the toggle, and round again.
            compare(seen, ["Refresh", "Account", "General", "Collapse the side bar", "first", "Refresh"])
            keyClick(Qt.Key_Backtab)
            keyClick(Qt.Key_Backtab)
            compare(focused(), sideBar.toggleButton)
        }

        function test_arrowsMoveBetweenTabs() {
            entry(0).forceActiveFocus()
            keyClick(Qt.Key_Down)
            compare(controller.sideBarController.selectedIndex, 1)
            compare(focused(), entry(1))
            verify(entry(1).focusRing.visible)
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Down)
            // Round past the last tab to the first.
            compare(controller.sideBarController.selectedIndex, 0)
            keyClick(Qt.Key_Up)
            compare(controller.sideBarController.selectedIndex, 2)
            compare(focused(), entry(2))
            compare(root.log, ["tab 1", "tab 2", "tab 0", "tab 2"])
            // Tab leaves the strip from the selected entry: only that one is a stop.
            verify(entry(2).activeFocusOnTab)
            verify(!entry(0).activeFocusOnTab)
            verify(!entry(1).activeFocusOnTab)
        }

        function test_tabsTellTheirState() {
            compare(sideBar.list.Accessible.role, Accessible.PageTabList)
            compare(sideBar.list.Accessible.name, "Navigation")
            compare(entry(0).Accessible.role, Accessible.PageTab)
            compare(entry(1).Accessible.name, "My devices")
            verify(entry(0).Accessible.selected)
            verify(!entry(1).Accessible.selected)
            entry(0).forceActiveFocus()
            keyClick(Qt.Key_Down)
            verify(!entry(0).Accessible.selected)
            verify(entry(1).Accessible.selected)
        }

        function test_toggleButtonByKeyboard() {
            const toggle = sideBar.toggleButton
            compare(toggle.Accessible.role, Accessible.Button)
            compare(toggle.Accessible.name, "Collapse the side bar")
            toggle.forceActiveFocus()
            keyClick(Qt.Key_Space)
            verify(!controller.currentlyExtended)
            tryCompare(toggle.Accessible, "name", "Expand the side bar", 1000)
            keyClick(Qt.Key_Return)
            verify(controller.currentlyExtended)
            tryCompare(toggle.Accessible, "name", "Collapse the side bar", 1000)
        }

        function test_menuOpensWithEnterAndClosesWithEscape() {
            compare(wrapper.Accessible.role, Accessible.ButtonMenu)
            wrapper.forceActiveFocus()
            keyClick(Qt.Key_Return)
            tryCompare(wrapper, "menuVisible", true, 1000)
            verify(wrapper.isMenuOpen)
            // The first entry takes the focus; the arrows and Tab move round the entries.
            tryVerify(function() { return focused().Accessible.name === "Profile" }, 1000)
            compare(focused().Accessible.role, Accessible.MenuItem)
            compare(wrapper.menu.Accessible.role, Accessible.PopupMenu)
            keyClick(Qt.Key_Down)
            compare(focused().Accessible.name, "Log out")
            keyClick(Qt.Key_Down)
            compare(focused().Accessible.name, "Profile")
            keyClick(Qt.Key_Up)
            compare(focused().Accessible.name, "Log out")
            keyClick(Qt.Key_Tab)
            compare(focused().Accessible.name, "Profile")
            keyClick(Qt.Key_Escape)
            tryCompare(wrapper, "menuVisible", false, 1000)
            verify(!wrapper.isMenuOpen)
            // Back on the anchor, ready to open it again.
            compare(focused(), wrapper)
            compare(root.log, [])
        }

        function test_menuEntryRunsWithSpace() {
            wrapper.forceActiveFocus()
            keyClick(Qt.Key_Space)
            tryCompare(wrapper, "menuVisible", true, 1000)
            tryVerify(function() { return focused().Accessible.name === "Profile" }, 1000)
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Space)
            compare(root.log, ["logout"])
        }

        function test_pointerOpenedMenuGivesTheFocusBack() {
            mouseClick(wrapper)
            tryCompare(wrapper, "menuVisible", true, 1000)
            mouseClick(root, 500, 500)
            tryCompare(wrapper, "menuVisible", false, 1000)
            compare(focused(), first)
        }

        function test_popupIsAnAlertWithACloseButton() {
            const popup = createTemporaryObject(popupComponent, root, {
                notification: PopupNotifications.error("Connection refused")
            })
            compare(popup.Accessible.role, Accessible.AlertMessage)
            compare(popup.Accessible.name, "Something went wrong")
            compare(popup.Accessible.description, "Connection refused")
            const close = findChild(popup, "popupClose")
            compare(close.Accessible.name, "Close")
            compare(close.Accessible.role, Accessible.Button)
            close.forceActiveFocus()
            keyClick(Qt.Key_Return)
            compare(root.log, ["close"])
        }

        function test_namesOfContentControls() {
            compare(button.Accessible.role, Accessible.Button)
            compare(button.Accessible.name, "Refresh")
            compare(inert.Accessible.role, Accessible.Client)
            verify(!inert.Accessible.focusable)
            verify(first.Accessible.focusable)
        }
    }
}
