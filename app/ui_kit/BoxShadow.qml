import QtQuick
import Corvane.AppTheme

// A soft box shadow behind `target`, a sibling: blur and spread in logical pixels, an optional offset.
// The shadow is black; `color` gives its strength by its alpha.
//
// Drawn from one small pre-rendered nine-patch (tools/shadow_tile/make_shadow_tile.py) rather than a
// shader: the glow rises from `_reach` outside the box over `_band` pixels, as the product of a ramp
// across and a ramp down, and the tile holds that ramp at every scale.
Item {
    id: shadow

    required property Item target
    property real blur: 4
    property real spreadDistance: 0
    property real offsetX: 0
    property real offsetY: 0
    property real radius: 0
    property color color: AppTheme.colors.solidShadow

    // The tile's ramp is this many of its pixels wide; the number is in its name.
    readonly property real _tileBorder: 32
    readonly property real _blur: Math.max(0, shadow.blur)
    readonly property real _corner: Math.max(0, Math.min(shadow.radius + shadow._blur,
                                                         Math.min(shadow.width, shadow.height) / 2 + shadow._blur))
    readonly property real _reach: shadow._blur + shadow._corner
    // No blur and no corner is a hard edge; half a pixel keeps the tile's scale above zero.
    readonly property real _band: Math.max(0.5, shadow._blur + 2 * shadow._corner)
    readonly property real _tileScale: shadow._band / shadow._tileBorder
    readonly property real _glowWidth: shadow.width + 2 * shadow._reach
    readonly property real _glowHeight: shadow.height + 2 * shadow._reach
    // Round and pill shapes: the ramps from opposite sides meet before the flat inside, so each
    // quarter shows its own corner of a tile big enough to hold both ramps.
    readonly property bool _rampsMeet: shadow._glowWidth < 2 * shadow._band || shadow._glowHeight < 2 * shadow._band

    x: shadow.target.x - shadow.spreadDistance + shadow.offsetX
    y: shadow.target.y - shadow.spreadDistance + shadow.offsetY
    width: shadow.target.width + 2 * shadow.spreadDistance
    height: shadow.target.height + 2 * shadow.spreadDistance
    visible: shadow.target.visible && shadow.width > 0 && shadow.height > 0

    function _checkColor() {
        if (shadow.color.r > 0 || shadow.color.g > 0 || shadow.color.b > 0)
            console.warn("BoxShadow draws black only; the colour", shadow.color, "counts for its alpha")
    }
    onColorChanged: shadow._checkColor()
    Component.onCompleted: shadow._checkColor()

    component Tile: BorderImage {
        property real glowWidth
        property real glowHeight

        width: glowWidth / shadow._tileScale
        height: glowHeight / shadow._tileScale
        scale: shadow._tileScale
        transformOrigin: Item.TopLeft
        opacity: shadow.color.a
        source: "qrc:/ui_kit/assets/visual/shadows/shadow_tile_32.png"
        border.left: shadow._tileBorder
        border.right: shadow._tileBorder
        border.top: shadow._tileBorder
        border.bottom: shadow._tileBorder
    }

    Tile {
        objectName: "shadowTile"
        visible: !shadow._rampsMeet
        x: -shadow._reach
        y: -shadow._reach
        glowWidth: shadow._glowWidth
        glowHeight: shadow._glowHeight
    }

    Repeater {
        model: shadow._rampsMeet ? 4 : 0

        Item {
            id: quarter

            required property int index
            readonly property bool atRight: quarter.index % 2 === 1
            readonly property bool atBottom: quarter.index >= 2
            readonly property real tileWidth: Math.max(shadow._glowWidth, 2 * shadow._band)
            readonly property real tileHeight: Math.max(shadow._glowHeight, 2 * shadow._band)

            objectName: "shadowQuarter"
            x: -shadow._reach + (quarter.atRight ? shadow._glowWidth / 2 : 0)
            y: -shadow._reach + (quarter.atBottom ? shadow._glowHeight / 2 : 0)
            width: shadow._glowWidth / 2
            height: shadow._glowHeight / 2
            clip: true

            Tile {
                x: quarter.atRight ? quarter.width - quarter.tileWidth : 0
                y: quarter.atBottom ? quarter.height - quarter.tileHeight : 0
                glowWidth: quarter.tileWidth
                glowHeight: quarter.tileHeight
            }
        }
    }
}
