import QtQuick
import QtTest
import Corvane.CoreUi
import Corvane.Testing

Item {
    id: root
    width: 1000
    height: 700

    PopupNotificationsWidget {
        id: popups
        anchors.fill: parent
        clock: FakeClock.clock

        Rectangle { anchors.fill: parent; color: "white" }
    }

    TestCase {
        name: "PopupStack"
        when: windowShown

        readonly property var stack: popups.stack
        readonly property var controller: popups.stack.controller

        function rows() {
            const result = []
            const column = stack.list.rows
            for (let i = 0; i < column.children.length; ++i) {
                const child = column.children[i]
                if (child.objectName === "popupRow" && child.uuid.length > 0)
                    result.push(child)
            }
            result.sort(function(a, b) { return a.y - b.y })
            return result
        }

        function add(message) {
            return controller.addItem(PopupNotifications.error(message))
        }

        function init() {
            controller.removeAll()
            tryCompare(stack, "panelProgress", 0, 2000)
            tryVerify(function() { return controller.model.rowCount === 0 }, 2000)
        }

        function test_newestOnTopAndTimedLeave() {
            const a = add("first")
            FakeClock.advance(1000)
            const b = add("second")
            FakeClock.advance(1000)
            const c = add("third")
            tryCompare(stack, "panelProgress", 1, 2000)
            tryVerify(function() { return rows().length === 3 && rows()[2].animationValue === 1 }, 2000)
            compare(rows().map(function(r) { return r.uuid }), [c, b, a])
            compare(findChild(rows()[0], "popupMessage").text, "third")
            FakeClock.advance(1000)
            compare(controller.count, 2)
            FakeClock.advance(2000)
            compare(controller.count, 0)
            tryCompare(stack, "panelProgress", 0, 2000)
        }

        function test_firstRowShowsAtOnceWhilePanelSlidesIn() {
            add("only")
            verify(rows().length === 1)
            compare(rows()[0].animationValue, 1)
            verify(stack.panelProgress < 1)
            tryCompare(stack, "panelProgress", 1, 2000)
        }

        function test_pressPausesTimer() {
            const uuid = add("hold me")
            tryCompare(stack, "panelProgress", 1, 2000)
            FakeClock.advance(1000)
            const row = rows()[0]
            mousePress(row, 20, row.height / 2)
            verify(!controller.isTimerRunning(uuid))
            FakeClock.advance(2000)
            compare(controller.count, 1)
            mouseRelease(row, 20, row.height / 2)
            verify(controller.isTimerRunning(uuid))
            compare(controller.timerRemaining(uuid), 2000)
            FakeClock.advance(1999)
            compare(controller.count, 1)
            FakeClock.advance(1)
            compare(controller.count, 0)
        }

        function test_hoverDoesNotPause() {
            const uuid = add("hover")
            tryCompare(stack, "panelProgress", 1, 2000)
            const row = rows()[0]
            mouseMove(row, 20, row.height / 2)
            verify(controller.isTimerRunning(uuid))
        }

        function test_swipeRightRemovesAtOnce() {
            const uuid = add("swipe me")
            tryCompare(stack, "panelProgress", 1, 2000)
            const row = rows()[0]
            const y = row.height / 2
            mousePress(row, 20, y)
            mouseMove(row, 120, y)
            mouseMove(row, 220, y)
            verify(row.swipeOffset > 0)
            verify(!controller.isTimerRunning(uuid))
            mouseRelease(row, 220, y)
            tryCompare(controller, "count", 0, 1000)
            // Gone without a row left to animate out, and its timer never fires later.
            compare(controller.model.rowCount, 0)
            compare(FakeClock.activeTimers(), 0)
            FakeClock.advance(5000)
            compare(controller.count, 0)
        }

        function test_swipeLeftSpringsBack() {
            const uuid = add("stay")
            tryCompare(stack, "panelProgress", 1, 2000)
            // A row still sliding in moves under the pointer; a slow machine shows it.
            tryVerify(function() { return rows().length === 1 && rows()[0].animationValue === 1 }, 2000)
            const row = rows()[0]
            const y = row.height / 2
            mousePress(row, 200, y)
            mouseMove(row, 150, y)
            mouseMove(row, 60, y)
            verify(row.swipeOffset < 0)
            mouseRelease(row, 60, y)
            // Exactly back: tryCompare's fuzzy match passes a frame early, while the timer still waits.
            tryVerify(function() { return row.swipeOffset === 0 }, 1000)
            compare(controller.count, 1)
            verify(controller.isTimerRunning(uuid))
            FakeClock.advance(3000)
            compare(controller.count, 0)
        }

        function test_closeControlRemoves() {
            add("close me")
            tryCompare(stack, "panelProgress", 1, 2000)
            const close = findChild(rows()[0], "popupClose")
            verify(close.visible)
            mouseClick(close)
            compare(controller.count, 0)
        }

        function test_copyDetailsPutsTheReportOnTheClipboard() {
            TestClipboard.setText("")
            add("Login failed: Bearer eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2lnbmF0dXJl")
            tryCompare(stack, "panelProgress", 1, 2000)
            const copy = findChild(rows()[0], "popupCopyDetails")
            verify(copy.visible)
            mouseClick(copy)
            const text = TestClipboard.text()
            verify(text.indexOf("Title: Something went wrong\n") >= 0, text)
            verify(text.indexOf("Message: Login failed: Bearer [redacted]\n") >= 0, text)
            verify(/Time \(UTC\): \d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ/.test(text), text)
            verify(text.indexOf("eyJ") < 0, text)
            // The pop-up stays, and says it copied.
            compare(controller.count, 1)
            verify(rows()[0].content.detailsCopied)
        }

        function test_copyDetailsFromTheKeyboard_data() {
            return [
                { tag: "Return", key: Qt.Key_Return },
                { tag: "Enter", key: Qt.Key_Enter },
                { tag: "Space", key: Qt.Key_Space }
            ]
        }
        function test_copyDetailsFromTheKeyboard(data) {
            TestClipboard.setText("")
            add(null)
            tryCompare(stack, "panelProgress", 1, 2000)
            const copy = findChild(rows()[0], "popupCopyDetails")
            copy.forceActiveFocus()
            verify(copy.activeFocus)
            keyClick(data.key)
            // No message of its own: the report says what the pop-up shows instead.
            verify(TestClipboard.text().indexOf("Message: Please try again in a moment.\n") >= 0, TestClipboard.text())
        }

        function leavingRows() {
            const column = stack.list.rows
            const result = []
            for (let i = 0; i < column.children.length; ++i) {
                const child = column.children[i]
                if (child.objectName === "popupRow" && child.leaving)
                    result.push(child)
            }
            return result
        }

        function test_leavingPopupHasNoCloseControl_data() {
            return [
                {
                    tag: "timed out",
                    leave: function() {
                        // Only the newer one times out.
                        controller.pauseItemTimer(controller.model.uuidAt(1))
                        FakeClock.advance(3000)
                    }
                },
                { tag: "closed", leave: function() { mouseClick(findChild(rows()[0], "popupClose")) } },
                { tag: "all removed", leave: function() { controller.removeAll() } }
            ]
        }
        function test_leavingPopupHasNoCloseControl(data) {
            add("keep me")
            add("leaving")
            tryCompare(stack, "panelProgress", 1, 2000)
            tryVerify(function() { return rows().length === 2 && rows()[0].animationValue === 1 }, 2000)
            verify(findChild(rows()[0], "popupClose").visible)
            data.leave()
            // Still on screen while it slides out, but there is nothing left to close.
            const leaving = leavingRows()
            verify(leaving.length >= 1)
            for (let i = 0; i < leaving.length; ++i) {
                verify(!leaving[i].content.hasClose)
                verify(!findChild(leaving[i], "popupClose").visible)
            }
        }

        function test_removeAllButton() {
            add("one")
            add("two")
            tryCompare(stack, "panelProgress", 1, 2000)
            const button = findChild(stack.panel, "removeAllButton")
            verify(button.visible)
            // 88 above and 40 to the right of the pill.
            const pos = button.mapToItem(root, 0, 0)
            compare(pos.y, 88)
            compare(pos.x + button.width, root.width - 40)
            mouseClick(button)
            compare(controller.count, 0)
            compare(FakeClock.activeTimers(), 0)
            tryCompare(stack, "panelProgress", 0, 2000)
        }

        function test_messageFallbacks() {
            add(undefined)
            add("")
            tryVerify(function() { return rows().length === 2 }, 1000)
            // Newest first: the empty message shows empty, the absent one the default text.
            compare(findChild(rows()[0], "popupMessage").text, "")
            compare(findChild(rows()[1], "popupMessage").text, "Please try again in a moment.")
            compare(findChild(rows()[1], "popupTitle").text, "Something went wrong")
        }

        // A server's error page in a message is shown as the text it is, not as a page.
        function test_markupInMessageIsShownAsText() {
            add("Gateway")
            add("<h1>Gateway</h1>")
            tryVerify(function() { return rows().length === 2 }, 1000)
            const markup = findChild(rows()[0], "popupMessage")
            const plain = findChild(rows()[1], "popupMessage")
            verify(markup.text.indexOf("<h1>") === 0)
            compare(markup.lineCount, 1)
            compare(markup.contentHeight, plain.contentHeight)
            verify(markup.contentWidth > plain.contentWidth)
        }

        function test_manyEntriesScroll() {
            for (let i = 0; i < 12; ++i)
                add("entry " + i)
            tryCompare(stack, "panelProgress", 1, 2000)
            tryVerify(function() { return stack.list.flickable.contentHeight > stack.list.height }, 3000)
            verify(stack.list.flickable.interactive)
        }
    }
}
