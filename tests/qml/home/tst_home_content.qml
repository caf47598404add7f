import QtQuick
import QtTest
import Corvane.Features.Home
import Corvane.Testing
import Corvane.UiKit

Item {
    id: root
    width: 1150
    height: 700

    property int generalBuilt: 0
    property int devicesBuilt: 0

    Component {
        id: fakeGeneral
        Item {
            objectName: "fakeGeneral"
            Component.onCompleted: root.generalBuilt++
        }
    }

    Component {
        id: fakeDevices
        Item {
            objectName: "fakeMyDevices"
            Component.onCompleted: root.devicesBuilt++
        }
    }

    Component {
        id: contentComponent
        HomeContent {
            anchors.fill: parent
            generalTab: fakeGeneral
            myDevicesTab: fakeDevices
        }
    }

    TestCase {
        name: "HomeContent"
        when: windowShown

        function makeContent(jobTitle) {
            root.generalBuilt = 0
            root.devicesBuilt = 0
            const bloc = HomeTesting.makeBloc(jobTitle || "", "")
            const content = createTemporaryObject(contentComponent, root, { bloc: bloc })
            verify(content)
            return content
        }

        function test_onlyTheSelectedTabExists() {
            const content = makeContent("Engineer")
            compare(content.tabScreen.objectName, "fakeGeneral")
            compare(findChild(content, "fakeMyDevices"), null)

            content.bloc.changeTab(1)
            compare(content.tabScreen.objectName, "fakeMyDevices")
            tryVerify(function() { return findChild(content, "fakeGeneral") === null })
            compare(content.selectedIndex, 1)

            // Going back builds the General screen anew.
            content.bloc.changeTab(0)
            compare(content.tabScreen.objectName, "fakeGeneral")
            compare(root.generalBuilt, 2)
            compare(root.devicesBuilt, 1)
        }

        function test_sideBarItemsSelectTabs() {
            const content = makeContent()
            const list = content.sideBar.list
            compare(list.count, 2)
            compare(content.sideBar.items[0].title, "General")
            compare(content.sideBar.items[0].icon, "assets/visual/icons/general.svg")
            compare(content.sideBar.items[1].title, "My devices")
            compare(content.sideBar.items[1].icon, "assets/visual/icons/my_devices.svg")
            tryVerify(function() { return list.itemAtIndex(1) !== null })
            mouseClick(list.itemAtIndex(1))
            compare(content.bloc.tabIndex, 1)
            compare(content.tabScreen.objectName, "fakeMyDevices")
        }

        // The flag lives in the home state: a rebuild keeps a side bar collapsed by its button.
        function test_collapsedSideBarStaysCollapsed() {
            const content = makeContent()
            tryVerify(function() { return content.sideBar.toggleButton !== null })
            content.sideBarController.toggleExtended()
            verify(!content.bloc.isMenuExpanded)
            content.bloc.changeTab(1)
            verify(!content.isExtended)
            tryCompare(content.sideBarController, "sizeValue", 76, 1000)
            verify(!content.currentlyExtended)
        }

        function test_headerShowsTheUserAndLogsOut() {
            const content = makeContent("Engineer")
            const header = content.header
            compare(header.height, 80)
            const item = header.headerItem
            compare(item.name, "Mira Kovac")
            verify(item.hasJobTitle)
            compare(item.jobTitle, "Engineer")
            // 16 from the window's right edge.
            compare(item.mapToItem(root, 0, 0).x + item.width, root.width - 16)
            const logo = findChild(header, "headerLogo")
            verify(!logo.interactive)
            compare(logo.mapToItem(header, 0, 0).x, 32)

            const before = HomeTesting.logOuts
            mouseClick(item)
            tryCompare(item, "menuVisible", true)
            const action = findChild(item.menu, "menuAction")
            mouseClick(action)
            tryCompare(HomeTesting, "logOuts", before + 1)
            mouseClick(root, 500, 600)
            tryCompare(item, "menuVisible", false, 1000)
        }

        // Without a status area the header's menu carries "Start at login", checked while it is on.
        function test_startAtLoginInTheMenuWithoutStatusArea() {
            HomeTesting.offerStartAtLogin(true, false)
            try {
                const content = makeContent()
                const item = content.header.headerItem
                compare(content.header.menuItems.length, 2)
                const entry = content.header.menuItems[0]
                compare(entry.title, "Start at login")
                compare(entry.icon, "")
                compare(content.header.menuItems[1].title, "Log out")

                mouseClick(item)
                tryCompare(item, "menuVisible", true)
                const widget = findChild(item.menu, "menuAction")
                compare(widget.action, entry)
                mouseClick(widget)
                verify(HomeTesting.startsAtLogin())
                compare(entry.icon, "assets/visual/icons/check_icon.svg")
                // The menu stays open, showing the change.
                verify(item.menuVisible)
                mouseClick(widget)
                verify(!HomeTesting.startsAtLogin())
                compare(entry.icon, "")
            } finally {
                HomeTesting.offerStartAtLogin(false, false)
            }
        }

        // Offered once the host can write the file: the dialog asks where, accepting writes there.
        function test_saveDiagnosticsFromTheMenu() {
            HomeTesting.offerDiagnostics(true)
            try {
                const content = makeContent()
                const items = content.header.menuItems
                compare(items.length, 2)
                compare(items[0].title, "Log out")
                compare(items[1].title, "Save diagnostics…")
                const saver = findChild(content, "diagnosticsSaver")
                items[1].tapAction()
                tryCompare(saver.dialog, "visible", true)
                // It starts at a dated name; accepting saves where it points.
                const offered = saver.dialog.selectedFile.toString()
                verify(/^file:\/\/\/.*corvane-diagnostics-\d{4}-\d\d-\d\d\.txt$/.test(offered), offered)
                saver.dialog.accept()
                compare(HomeTesting.diagnosticsSaved(), [decodeURIComponent(offered.substring(7))])
                verify(!saver.dialog.visible)
            } finally {
                HomeTesting.offerDiagnostics(false)
            }
        }

        function test_noStartAtLoginEntryWithoutService() {
            HomeTesting.offerStartAtLogin(false, false)
            const content = makeContent()
            compare(content.header.menuItems.length, 1)
            compare(content.header.menuItems[0].title, "Log out")
        }
    }
}
