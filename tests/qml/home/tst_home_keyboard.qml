import QtQuick
import QtTest
import Corvane.Features.Home
import Corvane.Testing
import Corvane.UiKit

// The signed-in page by keyboard alone, and the names it gives assistive tools.
Item {
    id: root
    width: 1150
    height: 700

    Component {
        id: tabComponent
        Item { objectName: "fakeTab" }
    }

    Component {
        id: contentComponent
        HomeContent {
            anchors.fill: parent
            generalTab: tabComponent
            myDevicesTab: tabComponent
        }
    }

    Component {
        id: footerComponent
        AppFooterWidget {
            width: root.width
        }
    }

    TestCase {
        name: "HomeKeyboard"
        when: windowShown

        function focused() {
            return root.Window.activeFocusItem
        }

        function makeContent() {
            const content = createTemporaryObject(contentComponent, root,
                                                  { bloc: HomeTesting.makeBloc("Engineer", "") })
            verify(content)
            tryVerify(function() {
                return content.sideBar.toggleButton !== null && content.sideBar.list.itemAtIndex(1) !== null
            })
            return content
        }

        function test_tabVisitsTheSideBarHeaderAndToggle() {
            const content = makeContent()
            root.forceActiveFocus()
            const seen = []
            for (let i = 0; i < 4; ++i) {
                keyClick(Qt.Key_Tab)
                seen.push(focused().Accessible.name)
            }
            compare(seen, ["General", "Account menu, Mira Kovac", "Collapse the side bar", "General"])
        }

        function test_arrowsChangeTheTab() {
            const content = makeContent()
            const list = content.sideBar.list
            list.itemAtIndex(0).forceActiveFocus()
            keyClick(Qt.Key_Down)
            compare(content.bloc.tabIndex, 1)
            compare(focused(), list.itemAtIndex(1))
            keyClick(Qt.Key_Up)
            compare(content.bloc.tabIndex, 0)
            compare(focused(), list.itemAtIndex(0))
        }

        function test_logOutByKeyboard() {
            const content = makeContent()
            const header = content.header.headerItem
            header.forceActiveFocus()
            verify(header.focusRing.visible)
            keyClick(Qt.Key_Enter)
            tryCompare(header, "menuVisible", true, 1000)
            tryVerify(function() { return focused().Accessible.name === "Log out" }, 1000)
            keyClick(Qt.Key_Escape)
            tryCompare(header, "menuVisible", false, 1000)
            compare(focused(), header)

            const before = HomeTesting.logOuts
            keyClick(Qt.Key_Return)
            tryVerify(function() { return focused().Accessible.name === "Log out" }, 1000)
            keyClick(Qt.Key_Return)
            tryCompare(HomeTesting, "logOuts", before + 1)
        }

        function test_headerNames() {
            const content = makeContent()
            const header = content.header.headerItem
            compare(content.header.Accessible.role, Accessible.ToolBar)
            compare(header.Accessible.role, Accessible.ButtonMenu)
            compare(header.Accessible.name, "Account menu, Mira Kovac")
            compare(header.Accessible.description, "Engineer")
            const logo = findChild(content.header, "headerLogo")
            compare(logo.Accessible.role, Accessible.Graphic)
            compare(logo.Accessible.name, "Corvane")
            verify(!logo.activeFocusOnTab)
            const picture = header.userInfo.picture
            compare(picture.Accessible.role, Accessible.Graphic)
            compare(picture.Accessible.name, "Profile picture of Mira Kovac")
            compare(findChild(header, "userName").Accessible.name, "Mira Kovac")
            compare(findChild(header, "userJobTitle").Accessible.name, "Engineer")
        }

        function test_footerNames_data() {
            return [
                { tag: "reading", mode: "pending", name: "Version Loading" },
                { tag: "read", mode: "ok", name: "Version 1.2.0 (17)" },
                { tag: "failed", mode: "fail", name: "Version not available" }
            ]
        }
        function test_footerNames(data) {
            const footer = createTemporaryObject(footerComponent, root,
                                                 { packageInfo: HomeTesting.makePackageInfo(data.mode) })
            compare(footer.Accessible.role, Accessible.StatusBar)
            tryCompare(footer.versionItem.Accessible, "name", data.name, 1000)
            compare(footer.versionItem.Accessible.role, Accessible.StaticText)
            compare(footer.supportItem.Accessible.name, "Support")
            compare(footer.supportItem.Accessible.role, Accessible.StaticText)
            // Inert texts are read, not visited.
            verify(!footer.supportItem.activeFocusOnTab)
        }
    }
}
