import QtQuick
import QtTest
import Corvane.UiKit
import Corvane.AppTheme

Item {
    id: root
    width: 900
    height: 600

    AppLoader { id: smallLoader; size: AppLoader.Small }
    AppLoader { id: bigLoader; size: AppLoader.Big }

    AppTable {
        id: emptyTable
        y: 50
        width: 600
        height: 200
        header: AppTableHeader {
            textStyle: AppTheme.theme.bodyMedium
            columns: [
                AppTableColumn { title: "OS"; width: 80 },
                AppTableColumn { title: "Name" },
                AppTableColumn { title: "Serial" }
            ]
        }
    }

    Component {
        id: textCell
        Text { objectName: "cellText"; property var item; property int column; text: item ? item[column] : "" }
    }
    Component {
        id: rowComponent
        AppTableRow { cells: [textCell, textCell, textCell] }
    }

    AppTable {
        id: fullTable
        y: 260
        width: 600
        height: 300
        header: emptyTable.header
    }

    AppTable {
        id: refreshedTable
        x: 620
        y: 260
        width: 270
        height: 300
        header: emptyTable.header
    }

    TextWithHighlight {
        id: highlighted
        y: 570
        width: 400
        text: "Welcome to <colored>Corvane</colored>\nSign in <a href=\"retry\">again</a>"
        highlightColor: "#c63031"
    }

    TextWithHighlight { id: oneLine; y: 620; width: 400; text: "Welcome to <colored>Corvane</colored>" }

    AppNetworkImageWidget { id: noAddress; x: 700; url: "" }
    AppNetworkImageWidget { id: badAddress; x: 760; url: "http://127.0.0.1:9/avatar.png" }
    AppNetworkImageWidget { id: localFile; x: 820; url: "" }
    AppNetworkImageWidget { id: secureAddress; x: 820; y: 60; url: "" }

    ServiceItemFutureContent {
        id: future
        x: 700
        y: 100
        title: "Version"
        builder: Component { Text { objectName: "futureValue"; text: "1.2.0 (17)" } }
    }

    TestCase {
        name: "Content"
        when: windowShown

        function test_loaderSizes() {
            compare(smallLoader.width, 22)
            compare(smallLoader.strokeWidth, 2.2)
            compare(bigLoader.width, 56)
        }

        function test_tableWithoutRowsShowsOnlyHeader() {
            compare(emptyTable.body.count, 0)
            compare(findChild(emptyTable, "tableHeader").height, 60)
            // 600 - 48 - 20 - 80 = 452, shared by two.
            compare(emptyTable.columnWidths, [80, 226, 226])
        }

        function test_manyRowsScrollUnderFixedHeader() {
            const rows = []
            for (let i = 0; i < 30; ++i)
                rows.push(rowComponent.createObject(fullTable, { item: ["macOS", "Mac " + i, "C02" + i] }))
            fullTable.rows = rows
            compare(fullTable.body.count, 30)
            const header = findChild(fullTable, "tableHeader")
            verify(fullTable.body.contentHeight >= 30 * 60)
            fullTable.body.contentY = 600
            compare(header.y, 0)
            compare(fullTable.body.y, 60)
            verify(fullTable.body.interactive)
        }

        function makeRows(table, items) {
            return items.map(function(item) { return rowComponent.createObject(table, { item: item }) })
        }

        // The texts of each row on screen, cells in column order.
        function shownRows(table) {
            const result = []
            for (let i = 0; i < table.body.count; ++i) {
                const cells = []
                const collect = function(node) {
                    if (node.objectName === "cellText")
                        cells.push(node)
                    for (let c = 0; c < node.children.length; ++c)
                        collect(node.children[c])
                }
                collect(table.body.itemAtIndex(i))
                cells.sort(function(a, b) { return a.column - b.column })
                result.push(cells.map(function(cell) { return cell.text }))
            }
            return result
        }

        function test_replacedRowsShowTheirOwnValues_data() {
            return [
                { tag: "new list", inPlace: false },
                // What assigning a list of the same length does on newer Qt versions.
                { tag: "rows replaced in place", inPlace: true }
            ]
        }
        function test_replacedRowsShowTheirOwnValues(data) {
            refreshedTable.rows = makeRows(refreshedTable, [["macOS", "Mac 1", "C021"], ["macOS", "Mac 2", "C022"],
                                                            ["Windows", "PC 3", "W033"]])
            compare(shownRows(refreshedTable), [["macOS", "Mac 1", "C021"], ["macOS", "Mac 2", "C022"],
                                                ["Windows", "PC 3", "W033"]])
            // A refreshed device list of the same length.
            const fresh = makeRows(refreshedTable, [["Linux", "Box 7", "L077"], ["macOS", "Mac 8", "C088"],
                                                    ["macOS", "Mac 9", "C099"]])
            if (data.inPlace) {
                for (let i = 0; i < fresh.length; ++i)
                    refreshedTable.rows[i] = fresh[i]
            } else {
                refreshedTable.rows = fresh
            }
            compare(refreshedTable.rowCount, 3)
            compare(shownRows(refreshedTable), [["Linux", "Box 7", "L077"], ["macOS", "Mac 8", "C088"],
                                                ["macOS", "Mac 9", "C099"]])
        }

        function test_textWithHighlight() {
            // Two lines: about twice the height of one line of the same text style.
            verify(highlighted.implicitHeight > 1.7 * oneLine.implicitHeight)
            verify(highlighted.implicitHeight < 2.5 * oneLine.implicitHeight)
            verify(highlighted.label.text.indexOf("color:#c63031") >= 0)
            // No action given: tapping the link does nothing and raises nothing.
            highlighted.label.linkActivated("retry")
            let tapped = ""
            highlighted.linkTapAction = function(link) { tapped = link }
            highlighted.label.linkActivated("retry")
            compare(tapped, "retry")
        }

        function test_networkImagePlaceholders() {
            const before = NetworkImageCache.requestCount()
            noAddress.url = ""
            wait(100)
            compare(NetworkImageCache.requestCount(), before)
            verify(NetworkImageCache.installed)
            verify(!noAddress.requested)
            verify(noAddress.placeholderShown)
            verify(badAddress.requested)
            verify(badAddress.placeholderShown)
            tryVerify(function() { return badAddress.status === Image.Error }, 5000)
            verify(badAddress.placeholderShown)
            verify(!badAddress.loaded)
        }

        // A server names the picture: what is not http(s) is never read, plain http only on this computer.
        function test_networkImageSchemes_data() {
            return [
                { tag: "file", url: "file:///etc/passwd" },
                { tag: "qrc", url: "qrc:/app_theme/assets/flags/de.svg" },
                { tag: "bare path", url: "/etc/passwd" },
                { tag: "data", url: "data:image/png;base64,iVBORw0KGgo=" },
                { tag: "ftp", url: "ftp://127.0.0.1/avatar.png" },
                { tag: "http remote", url: "http://192.0.2.1/avatar.png" }
            ]
        }
        function test_networkImageSchemes(data) {
            const before = NetworkImageCache.requestCount()
            localFile.url = data.url
            wait(100)
            verify(!localFile.requested)
            compare(localFile.status, Image.Null)
            verify(localFile.placeholderShown)
            compare(NetworkImageCache.requestCount(), before)
            localFile.url = ""
        }

        function test_networkImageOverHttpsIsRequested() {
            const before = NetworkImageCache.requestCount()
            secureAddress.url = "https://127.0.0.1:9/avatar.png"
            verify(secureAddress.requested)
            tryVerify(function() { return NetworkImageCache.requestCount() > before }, 5000)
            tryVerify(function() { return secureAddress.status === Image.Error }, 5000)
            verify(secureAddress.placeholderShown)
        }

        function test_futureContent() {
            let resolve
            let reject
            future.source = new Promise(function(res, rej) { resolve = res; reject = rej })
            verify(!future.hasValue)
            resolve(undefined)
            wait(50)
            // No value yet: still the loader.
            verify(!future.hasValue)
            verify(!future.hasError)
            future.source = Promise.resolve("1.2.0 (17)")
            tryVerify(function() { return future.hasValue }, 1000)
            verify(findChild(future, "futureValue") !== null)
            future.source = Promise.reject(new Error("no info"))
            tryVerify(function() { return future.hasError }, 1000)
        }
    }
}
