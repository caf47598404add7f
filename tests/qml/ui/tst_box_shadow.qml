import QtQuick
import QtTest
import Corvane.UiKit

Item {
    id: root
    width: 700
    height: 500

    Rectangle {
        anchors.fill: parent
        color: "white"
    }

    // Nothing drawn over the shadow, so every pixel shows its darkness on white.
    Item {
        id: box
        x: 250
        y: 180
    }

    BoxShadow {
        id: shadow
        target: box
    }

    // The darkness the glow gives at a point (box coordinates): the glow reaches blur + corner past
    // the box and rises over blur + 2 * corner as a ramp across times a ramp down, each
    // smoothstep squared.
    function expectedStrength(s, px, py) {
        const corner = Math.max(0, Math.min(s.radius + s.blur, Math.min(s.width, s.height) / 2 + s.blur))
        const reach = s.blur + corner
        const band = s.blur + 2 * corner
        function ramp(d, length) {
            const t = Math.min(Math.max(Math.min(d, length - d) / band, 0), 1)
            const step = t * t * (3 - 2 * t)
            return step * step
        }
        return s.color.a * ramp(px + reach, s.width + 2 * reach) * ramp(py + reach, s.height + 2 * reach)
    }

    TestCase {
        name: "BoxShadow"
        when: windowShown

        function init() {
            box.x = 250
            box.y = 180
            box.visible = true
            shadow.color = "black"
            shadow.offsetX = 0
            shadow.offsetY = 0
        }

        function test_followsTarget() {
            box.width = 120
            box.height = 40
            shadow.blur = 4
            shadow.spreadDistance = 4
            shadow.radius = 0
            shadow.offsetX = 2
            shadow.offsetY = 3
            compare(Qt.rect(shadow.x, shadow.y, shadow.width, shadow.height), Qt.rect(248, 179, 128, 48))
            box.x = 300
            box.y = 100
            box.width = 60
            box.height = 90
            compare(Qt.rect(shadow.x, shadow.y, shadow.width, shadow.height), Qt.rect(298, 99, 68, 98))
            verify(shadow.visible)
        }

        function test_visibleWithTarget_data() {
            return [
                { tag: "shown", shown: true, width: 80, height: 40, visible: true },
                { tag: "hidden target", shown: false, width: 80, height: 40, visible: false },
                { tag: "no width", shown: true, width: 0, height: 40, visible: false },
                { tag: "no height", shown: true, width: 80, height: 0, visible: false }
            ]
        }
        function test_visibleWithTarget(data) {
            shadow.blur = 10
            shadow.spreadDistance = 0
            shadow.radius = 8
            box.width = data.width
            box.height = data.height
            box.visible = data.shown
            compare(shadow.visible, data.visible)
            waitForRendering(root)
            // Just outside the box's left edge, where a shown shadow is darkest outside.
            const image = grabImage(root)
            const darkness = 255 - image.red(box.x - 2, box.y + Math.floor(data.height / 2))
            if (data.visible)
                verify(darkness > 60, "darkness " + darkness)
            else
                compare(darkness, 0)
        }

        // The uses in the views: plain boxes, a pill and a circle (whose ramps meet in the middle).
        function test_matchesGlow_data() {
            return [
                { tag: "bar", width: 300, height: 60, blur: 4, spread: 4, radius: 0, alpha: 1 },
                { tag: "menu", width: 200, height: 100, blur: 10, spread: 0, radius: 8, alpha: 1 },
                { tag: "card, lighter", width: 220, height: 70, blur: 10, spread: 0, radius: 10, alpha: 0.5 },
                { tag: "pill", width: 120, height: 30, blur: 4, spread: 0, radius: 15, alpha: 1 },
                { tag: "round button", width: 40, height: 40, blur: 8, spread: 0, radius: 20, alpha: 1 },
                { tag: "ring", width: 100, height: 100, blur: 18, spread: 25, radius: 75, alpha: 1 }
            ]
        }
        function test_matchesGlow(data) {
            box.width = data.width
            box.height = data.height
            shadow.blur = data.blur
            shadow.spreadDistance = data.spread
            shadow.radius = data.radius
            shadow.color = Qt.rgba(0, 0, 0, data.alpha)
            waitForRendering(root)
            const image = grabImage(root)
            const reach = shadow.blur + Math.min(shadow.radius + shadow.blur,
                                                 Math.min(shadow.width, shadow.height) / 2 + shadow.blur)
            const w = shadow.width
            const h = shadow.height
            // Inside, on the edges, across the corners' slopes, past the reach.
            const points = [
                [w / 2, h / 2], [w / 4, h / 3], [0, h / 2], [w / 2, 0], [w - 1, h - 1],
                [-reach / 3, h / 2], [w / 2, -reach / 2], [w + reach / 2, h / 2], [w / 3, h + reach * 0.7],
                [-reach / 4, -reach / 4], [w + reach / 3, -reach / 5], [-reach / 2, h + reach / 3],
                [-reach - 2, h / 2], [w / 2, h + reach + 2]
            ]
            for (const [px, py] of points) {
                const x = Math.floor(shadow.x + px)
                const y = Math.floor(shadow.y + py)
                const expected = 255 * root.expectedStrength(shadow, x + 0.5 - shadow.x, y + 0.5 - shadow.y)
                const darkness = 255 - image.red(x, y)
                verify(Math.abs(darkness - expected) <= 5,
                       "at (" + x + ", " + y + "): darkness " + darkness + ", the glow gives " + expected.toFixed(1))
            }
        }

        // Drawn black whatever the colour: a colour that is not black is named, not silently lost.
        function test_colourOtherThanBlackWarns() {
            ignoreWarning(new RegExp("BoxShadow draws black only"))
            shadow.color = Qt.rgba(1, 0, 0, 0.5)
        }

        function test_offsetMovesTheDrawing() {
            box.width = 100
            box.height = 50
            shadow.blur = 10
            shadow.spreadDistance = 0
            shadow.radius = 8
            waitForRendering(root)
            const before = 255 - grabImage(root).red(box.x - 8, box.y + 25)
            shadow.offsetX = 12
            waitForRendering(root)
            const after = grabImage(root)
            // The left side now lies 12 further right.
            verify(before > 20, "darkness " + before)
            fuzzyCompare(255 - after.red(box.x + 4, box.y + 25), before, 3)
            verify(255 - after.red(box.x - 8, box.y + 25) < before / 2)
        }
    }
}
