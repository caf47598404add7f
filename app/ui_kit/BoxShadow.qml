import QtQuick
import Qt5Compat.GraphicalEffects

// A soft box shadow behind `target`: blur and spread in logical pixels, an optional offset.
RectangularGlow {
    id: shadow

    required property Item target
    property real blur: 4
    property real spreadDistance: 0
    property real offsetX: 0
    property real offsetY: 0
    property real radius: 0

    x: shadow.target.x - shadow.spreadDistance + shadow.offsetX
    y: shadow.target.y - shadow.spreadDistance + shadow.offsetY
    width: shadow.target.width + 2 * shadow.spreadDistance
    height: shadow.target.height + 2 * shadow.spreadDistance
    glowRadius: shadow.blur
    spread: 0
    cornerRadius: shadow.radius + shadow.blur
    visible: shadow.target.visible && shadow.width > 0 && shadow.height > 0
}
