import QtQuick
import QtTest
import Corvane.UiKit

Item {
    id: root
    width: 600
    height: 400

    property int taps: 0
    property real lowestFadeOpacity: 1

    Connections {
        target: fadeArea
        function onContentOpacityChanged() {
            root.lowestFadeOpacity = Math.min(root.lowestFadeOpacity, fadeArea.contentOpacity)
        }
    }

    GestureArea {
        id: fadeArea
        x: 10; y: 10; width: 120; height: 40
        tapOpacity: 0.5
        tapAction: function() { root.taps++ }
        Rectangle { width: 100; height: 20; color: "black" }
    }
    GestureArea {
        id: menuArea
        x: 200; y: 10; width: 120; height: 40
        hoverOpacity: 0.85
        tapOpacity: 0.7
        tapAction: function() {}
        Rectangle { width: 100; height: 20; color: "black" }
    }
    GestureArea {
        id: inertArea
        x: 10; y: 100; width: 120; height: 40
        tapOpacity: 0.5
        Rectangle { width: 100; height: 20; color: "black" }
    }
    GestureArea {
        id: colorArea
        x: 200; y: 100; width: 120; height: 40
        hoverEffect: GestureRules.Color
        color: "#ffffff"
        hoverColor: "#f6f6f6"
        tapOpacity: 0.7
        tapAction: function() {}
        Rectangle { width: 100; height: 20; color: "black" }
    }
    GestureArea {
        id: customArea
        x: 10; y: 200; width: 120; height: 40
        hoverEffect: GestureRules.Custom
        tapOpacity: 0.5
        tapAction: function() {}
    }
    GestureArea {
        id: noFillArea
        x: 200; y: 200; width: 120; height: 40
        hoverEffect: GestureRules.Color
        hoverColor: "#66f6f6f6"
        tapOpacity: 0.7
        tapAction: function() {}
    }

    SignalSpy { id: inertEntered; target: inertArea; signalName: "entered" }
    SignalSpy { id: customEntered; target: customArea; signalName: "entered" }
    SignalSpy { id: customExited; target: customArea; signalName: "exited" }

    TestCase {
        name: "GestureArea"
        when: windowShown

        function near(a, b) { return Math.abs(a - b) < 1e-6 }

        function rest(area) {
            mouseMove(root, 590, 390)
            tryVerify(function() { return !area.isHovered && area.fadeProgress === 0 && area.colorProgress === 0 }, 2000)
        }

        function test_hoverAndPressOpacities_data() {
            return [
                { tag: "tap 0.5, no hover opacity", area: fadeArea, hovered: 0.85, pressed: 0.5 },
                { tag: "tap 0.7, hover 0.85", area: menuArea, hovered: 0.85, pressed: 0.7 }
            ]
        }
        function test_hoverAndPressOpacities(data) {
            const area = data.area
            rest(area)
            mouseMove(area, 60, 20)
            tryVerify(function() { return near(area.contentOpacity, data.hovered) }, 1000, "hovered opacity")
            mousePress(area, 60, 20)
            tryVerify(function() { return near(area.contentOpacity, data.pressed) }, 1000, "pressed opacity")
            mouseRelease(area, 60, 20)
            tryVerify(function() { return near(area.contentOpacity, data.hovered) }, 1000, "back to hovered")
            mouseMove(root, 590, 390)
            tryVerify(function() { return near(area.contentOpacity, 1) }, 1000, "back to rest")
        }

        function test_tapCallsAction() {
            rest(fadeArea)
            const before = root.taps
            mouseClick(fadeArea, 30, 20)
            compare(root.taps, before + 1)
        }

        function test_quickPressAndReleaseIsNotLost() {
            rest(fadeArea)
            mouseMove(fadeArea, 60, 20)
            tryVerify(function() { return near(fadeArea.contentOpacity, 0.85) }, 1000)
            root.lowestFadeOpacity = 1
            mousePress(fadeArea, 60, 20)
            mouseRelease(fadeArea, 60, 20)
            verify(!fadeArea.isPressed)
            // The press fade runs to its end first, then the content comes back to the hovered look.
            tryVerify(function() { return near(root.lowestFadeOpacity, 0.5) }, 1000, "press fade completed")
            tryVerify(function() { return near(fadeArea.contentOpacity, 0.85) }, 1000, "back to hovered")
        }

        function test_leavingWhilePressedKeepsPressedLook() {
            rest(fadeArea)
            mouseMove(fadeArea, 60, 20)
            mousePress(fadeArea, 60, 20)
            tryVerify(function() { return near(fadeArea.contentOpacity, 0.5) }, 1000)
            mouseMove(root, 590, 390)
            tryVerify(function() { return !fadeArea.isHovered }, 1000)
            wait(300)
            verify(near(fadeArea.contentOpacity, 0.5))
            mouseRelease(root, 590, 390)
            tryVerify(function() { return near(fadeArea.contentOpacity, 1) }, 1000)
        }

        function test_inertAreaReactsToNothing() {
            rest(inertArea)
            verify(!inertArea.interactive)
            mouseMove(inertArea, 60, 20)
            mousePress(inertArea, 60, 20)
            wait(250)
            verify(!inertArea.isHovered)
            verify(!inertArea.isPressed)
            compare(inertArea.contentOpacity, 1)
            compare(inertEntered.count, 0)
            mouseRelease(inertArea, 60, 20)
            // No pointer surface of its own, so the cursor is whatever lies beneath.
            verify(!findChild(inertArea, "gesturePointer").visible)
            verify(findChild(fadeArea, "gesturePointer").visible)
        }

        function test_colorEffectBlendsBackgroundOnly() {
            rest(colorArea)
            mouseMove(colorArea, 60, 20)
            tryVerify(function() { return colorArea.colorProgress === 1 }, 1000)
            verify(Qt.colorEqual(colorArea.currentColor, "#f6f6f6"))
            compare(colorArea.contentOpacity, 1)
            mousePress(colorArea, 60, 20)
            tryVerify(function() { return near(colorArea.contentOpacity, 0.7) }, 1000)
            mouseRelease(colorArea, 60, 20)
            tryVerify(function() { return near(colorArea.contentOpacity, 1) }, 1000)
            // A new hover colour while hovered: straight to it, no trip back to rest.
            colorArea.hoverColor = "#ff0000"
            verify(Qt.colorEqual(colorArea.currentColor, "#ff0000"))
            colorArea.hoverColor = "#f6f6f6"
            mouseMove(root, 590, 390)
            tryVerify(function() { return Qt.colorEqual(colorArea.currentColor, "#ffffff") }, 1000)
        }

        function test_customEffectOnlyReports() {
            rest(customArea)
            customEntered.clear()
            customExited.clear()
            mouseMove(customArea, 60, 20)
            wait(250)
            compare(customEntered.count, 1)
            compare(customArea.fadeProgress, 0)
            compare(customArea.colorProgress, 0)
            mouseMove(root, 590, 390)
            tryCompare(customExited, "count", 1)
        }

        function test_noFillFadesInFromTransparent() {
            rest(noFillArea)
            compare(noFillArea.currentColor.a, 0)
            mouseMove(noFillArea, 60, 20)
            tryVerify(function() { return noFillArea.colorProgress === 1 }, 1000)
            verify(Qt.colorEqual(noFillArea.currentColor, "#66f6f6f6"))
        }
    }
}
