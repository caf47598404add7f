import QtQuick
import QtTest
import Corvane.Features.MyDevices
import Corvane.Testing

Item {
    id: root
    width: 1000
    height: 700

    Component {
        id: screenComponent
        MyDevicesScreen {
            blocs: FakeDevices.blocs
        }
    }

    Component {
        id: screenWithoutBlocs
        MyDevicesScreen {
            blocs: null
        }
    }

    TestCase {
        name: "MyDevices"
        when: windowShown

        function init() {
            FakeDevices.reset()
        }

        function makeScreen(properties) {
            const initial = Object.assign({ width: root.width, height: root.height }, properties || {})
            const screen = createTemporaryObject(screenComponent, root, initial)
            verify(screen, "screen created")
            verify(screen.bloc, "the screen built its bloc")
            return screen
        }

        // Items below `node` (any depth) whose property `name` equals `value`.
        function findAll(node, name, value) {
            let found = []
            if (node[name] === value)
                found.push(node)
            for (let i = 0; i < node.children.length; ++i)
                found = found.concat(findAll(node.children[i], name, value))
            return found
        }
        function shown(screen, objectName) {
            const item = findChild(screen, objectName)
            return item !== null && item.visible
        }
        function pressButton(screen, title) {
            const buttons = findAll(screen, "title", title)
            compare(buttons.length, 1, "one button " + title)
            mouseClick(buttons[0])
        }
        function texts(node, objectName) {
            return findAll(node, "objectName", objectName).map(function(t) { return t.text })
        }
        // The tab's table once its view has laid out the rows on screen, as it does before it draws.
        function shownTable(screen) {
            tryVerify(function() { return shown(screen, "myDevicesContent") })
            const table = findChild(screen, "deviceTable")
            waitForItemPolished(table.body)
            return table
        }

        function test_loaderWhileFetchingThenEmptyPage() {
            FakeDevices.hold()
            const screen = makeScreen()
            compare(FakeDevices.fetches, 1)
            verify(shown(screen, "myDevicesLoader"))
            compare(findChild(screen, "myDevicesEmptyPage"), null)
            compare(findChild(screen, "myDevicesContent"), null)

            FakeDevices.release()
            tryVerify(function() { return shown(screen, "myDevicesEmptyPage") })
            compare(findChild(screen, "myDevicesLoader"), null)
            compare(findChild(screen, "deviceTable"), null)
            compare(FakeDevices.popups, 0)
        }

        function test_emptyPageButtonFetchesAgain() {
            const screen = makeScreen()
            tryVerify(function() { return shown(screen, "myDevicesEmptyPage") })
            FakeDevices.hold()
            FakeDevices.answer(2)
            pressButton(screen, qsTrId("myDevices.emptyPage.buttonTitle"))
            verify(shown(screen, "myDevicesLoader"))
            compare(FakeDevices.fetches, 2)
            FakeDevices.release()
            tryVerify(function() { return shown(screen, "myDevicesContent") })
        }

        function test_errorPageWithOnePopupThenRetry() {
            FakeDevices.fail("The backend is busy")
            const screen = makeScreen()
            tryVerify(function() { return shown(screen, "myDevicesErrorPage") })
            compare(FakeDevices.popups, 1)
            const page = findChild(screen, "myDevicesErrorPage")
            compare(page.description, qsTrId("myDevices.errorPage.description"))
            compare(page.icon, "assets/visual/icons/computer_error.svg")

            FakeDevices.hold()
            FakeDevices.answer(3)
            pressButton(screen, qsTrId("myDevices.errorPage.buttonTitle"))
            verify(shown(screen, "myDevicesLoader"))
            verify(screen.bloc.hasError, "the error flag stays until the fetch ends")
            FakeDevices.release()
            tryVerify(function() { return shown(screen, "myDevicesContent") })
            verify(!screen.bloc.hasError)
            compare(FakeDevices.popups, 1)
        }

        function test_threeDevicesCardAndCells() {
            FakeDevices.answer(3)
            const screen = makeScreen()
            const table = shownTable(screen)
            const content = findChild(screen, "myDevicesContent")
            const card = content.card
            compare(card.height, 240)
            compare(card.x, 36)
            compare(card.y, 36)
            compare(card.width, root.width - 72)

            compare(table, content.table)
            compare(table.body.count, 3)
            // 928 wide: 54 fixed, the rest (928 - 48 - 40 - 54 = 786) shared by four.
            compare(table.columnWidths, [54, 196.5, 196.5, 196.5, 196.5])
            const titles = []
            for (let i = 0; i < table.header.columns.length; ++i)
                titles.push(table.header.columns[i].title)
            compare(titles,
                    [qsTrId("myDevices.os"), qsTrId("myDevices.nameAndModel"), qsTrId("myDevices.serialNumber"),
                     qsTrId("myDevices.addedDate"), qsTrId("myDevices.lastUpdated")])

            compare(texts(table, "deviceName"), ["Device 1", "Device 2", "Device 3"])
            compare(texts(table, "deviceModel"), ["Model 1", "Model 2", "Model 3"])
            compare(texts(table, "deviceSerialNumber"), ["SN-1", "SN-2", "SN-3"])
            compare(texts(table, "deviceAddedDate"), ["31.12.2023", "31.12.2023", "31.12.2023"])
            compare(texts(table, "deviceLastUpdated"), ["09:05  01.02.2024", "09:05  01.02.2024", "09:05  01.02.2024"])
            compare(findAll(table, "objectName", "deviceAddedDate")[0].font.weight, Font.DemiBold)
            compare(findAll(table, "objectName", "deviceName")[0].font.weight, Font.Normal)
            // Name and model start at their cell's left edge, whatever their length.
            const names = findAll(table, "objectName", "deviceName")
            for (let i = 0; i < names.length; ++i) {
                const cell = names[i].parent.parent
                compare(names[i].mapToItem(cell, 0, 0).x, 0)
                verify(names[i].implicitWidth < cell.width)
            }
        }

        function test_manyDevicesScrollUnderTheHeader() {
            FakeDevices.answer(30)
            const screen = makeScreen({ height: 500 })
            tryVerify(function() { return shown(screen, "myDevicesContent") })
            const content = findChild(screen, "myDevicesContent")
            compare(content.card.height, 500 - 72)
            const table = content.table
            const header = findChild(table, "tableHeader")
            compare(table.body.count, 30)
            verify(table.body.contentHeight >= 30 * 60)
            table.body.contentY = 900
            compare(header.y, 0)
            compare(table.body.y, 60)
            // The body ends at the card's edge: the rows scroll inside it.
            compare(table.body.y + table.body.height, content.card.height)
        }

        // What the table makes follows what is on screen, not the list: 3,000 devices build as much as 30
        // do, all of them reachable by scrolling.
        function test_longListBuildsOnlyTheRowsOnScreen() {
            const built = {}
            for (const count of [30, 3000]) {
                FakeDevices.answer(count)
                const screen = makeScreen()
                const table = shownTable(screen)
                const content = findChild(screen, "myDevicesContent")
                // The rows beyond the edge are built a few at a time after the first frame.
                waitForRendering(table)
                tryVerify(function() { return FakeDevices.incubating(table) === 0 })
                compare(content.card.height, root.height - 72)
                compare(table.body.count, count)
                const names = texts(table, "deviceName")
                compare(names[0], "Device 1")
                verify(names.length < 30, names.length + " rows built")
                built[count] = { rows: names.length, objects: FakeDevices.objectsUnder(table) }

                table.body.positionViewAtEnd()
                tryVerify(function() { return texts(table, "deviceName").indexOf("Device " + count) >= 0 })
                verify(texts(table, "deviceSerialNumber").indexOf("SN-" + count) >= 0)
                screen.destroy()
            }
            compare(built[3000].rows, built[30].rows)
            compare(built[3000].objects, built[30].objects)
        }

        function test_operatingSystemIcons() {
            FakeDevices.answer(7) // macos, windows, linux, ios, android, web, unknown
            const screen = makeScreen()
            const icons = findAll(shownTable(screen), "objectName", "operatingSystemWidget")
            compare(icons.map(function(icon) { return icon.path }),
                    ["assets/visual/icons/macos_icon.svg", "assets/visual/icons/windows_icon.svg",
                     "assets/visual/icons/linux_icon.svg", "assets/visual/icons/computer.svg",
                     "assets/visual/icons/computer.svg", "assets/visual/icons/computer.svg",
                     "assets/visual/icons/computer.svg"])
            icons.forEach(function(icon) { compare(icon.height, 38) })
        }

        // Leaving the tab closes its bloc: a fetch that fails afterwards puts no pop-up over other pages.
        function test_leavingTheTabClosesItsBloc() {
            FakeDevices.hold()
            FakeDevices.fail("The backend is busy")
            const screen = makeScreen()
            compare(FakeDevices.fetches, 1)
            screen.destroy()
            wait(0)
            FakeDevices.release()
            wait(50)
            compare(FakeDevices.popups, 0)
        }

        // Without a bloc the list cannot load: the error page, whose refresh does nothing.
        function test_refreshWithoutABlocDoesNothing() {
            const screen = createTemporaryObject(screenWithoutBlocs, root, { width: root.width, height: root.height })
            verify(screen, "screen created")
            compare(screen.bloc, null)
            verify(shown(screen, "myDevicesErrorPage"))
            screen.refresh()
            pressButton(screen, qsTrId("myDevices.errorPage.buttonTitle"))
            compare(FakeDevices.fetches, 0)
            compare(FakeDevices.popups, 0)
            verify(shown(screen, "myDevicesErrorPage"))
        }

        function test_eachScreenFetchesAnew() {
            const first = makeScreen()
            tryVerify(function() { return shown(first, "myDevicesEmptyPage") })
            first.destroy()
            const second = makeScreen()
            compare(FakeDevices.fetches, 2)
            tryVerify(function() { return shown(second, "myDevicesEmptyPage") })
        }
    
        function markersOf(screen) {
            const table = findChild(screen, "deviceTable")
            return findAll(table, "objectName", "thisComputerMarker").map(function(marker) { return marker.visible })
        }

        function test_thisComputerMarker_data() {
            return [
                { tag: "this computer's row", serial: "SN-2", marked: [false, true, false] },
                { tag: "letter case and blanks", serial: " sn-3 ", marked: [false, false, true] },
                { tag: "no row matches", serial: "SN-9", marked: [false, false, false] },
                { tag: "unknown serial number", serial: null, marked: [false, false, false] },
                { tag: "blank serial number", serial: "", marked: [false, false, false] },
            ]
        }

        function test_thisComputerMarker(row) {
            FakeDevices.answer(3)
            if (row.serial !== null)
                FakeDevices.thisComputer(row.serial)
            const screen = makeScreen()
            shownTable(screen)
            const expected = row.serial === null ? "" : row.serial.trim()
            tryCompare(screen.bloc, "thisComputerSerialNumber", expected)
            compare(markersOf(screen), row.marked)
            compare(FakeDevices.popups, 0)

            const markers = findAll(findChild(screen, "deviceTable"), "objectName", "thisComputerMarker")
            for (let i = 0; i < markers.length; ++i) {
                const marker = markers[i]
                compare(marker.Accessible.ignored, !row.marked[i])
                if (!row.marked[i])
                    continue
                compare(marker.Accessible.name, qsTrId("myDevices.thisComputer"))
                verify(marker.Accessible.name !== "myDevices.thisComputer")
                compare(marker.Accessible.role, Accessible.StaticText)
                // On the model's line, right of the model, inside the cell; the name keeps its whole line.
                const name = findAll(markers[i].parent, "objectName", "deviceName")[0]
                const model = findAll(markers[i].parent, "objectName", "deviceModel")[0]
                const cell = marker.parent
                compare(name.mapToItem(cell, 0, 0).x, 0)
                compare(model.mapToItem(cell, 0, 0).x, 0)
                verify(marker.x >= model.mapToItem(cell, model.implicitWidth, 0).x)
                verify(marker.x + marker.width <= cell.width)
                const modelMiddle = model.mapToItem(cell, 0, model.height / 2).y
                compare(marker.y + marker.height / 2, modelMiddle)
                verify(marker.y >= name.mapToItem(cell, 0, name.height).y, "the marker covers the name")
                verify(!name.truncated, "the name is cut short")
                verify(!model.truncated, "the model is cut short")
            }
        }

        // At the window's default width (1150, less the open side bar) the mark never takes room from
        // this computer's name: a name that fits the column is shown whole, one that does not is cut
        // only at the column's edge, and the two-line row keeps its height.
        function test_thisComputerMarkLeavesTheNameWhole_data() {
            return [
                { tag: "diaeresis and apostrophe", name: "Zoë's MacBook Pro", fits: true },
                { tag: "right to left", name: "המחשב של נועה", fits: true },
                { tag: "emoji", name: "🚀 Build box 🐧", fits: true },
                { tag: "180 characters", name: "Workstation-".repeat(15), fits: false },
            ]
        }
        function test_thisComputerMarkLeavesTheNameWhole(data) {
            compare(data.name.length, data.fits ? data.name.length : 180)
            FakeDevices.answer(3)
            FakeDevices.names(["Device 1", data.name, "Device 3"])
            FakeDevices.thisComputer("SN-2")
            const screen = makeScreen({ width: 1150 - 246 })
            const table = shownTable(screen)
            tryCompare(screen.bloc, "thisComputerSerialNumber", "SN-2")
            const marker = findAll(table, "objectName", "thisComputerMarker").filter(function(m) {
                return m.visible
            })
            compare(marker.length, 1, "one row marked")
            const cell = marker[0].parent
            const name = findAll(cell, "objectName", "deviceName")[0]
            const model = findAll(cell, "objectName", "deviceModel")[0]
            compare(name.text, data.name)
            verify(name.implicitWidth > 0)
            compare(name.truncated, !data.fits)
            // The name's line is the column's, with no room kept for the mark.
            if (data.fits)
                verify(name.width >= name.implicitWidth)
            else
                compare(name.width, cell.width)
            verify(!model.truncated, "the model is cut short")
            // The mark is there, inside the cell and under the name.
            verify(marker[0].width > 0 && marker[0].height > 0)
            verify(marker[0].x + marker[0].width <= cell.width)
            verify(marker[0].y >= name.mapToItem(cell, 0, name.height).y)
            verify(cell.implicitHeight <= 60, "the row grows beyond 60")
        }
    }
}
