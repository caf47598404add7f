import QtQuick
import Corvane.AppTheme
import Corvane.UiKit

// The one clickable surface: fades its content and/or blends its background while hovered or
// pressed. It is interactive only when `tapAction` is a function; otherwise it reacts to nothing and
// leaves the cursor to what lies beneath. An interactive area is also a Tab stop that Return, Enter
// and Space run, shows a ring while it holds the keyboard focus, and is a button to assistive tools.
Item {
    id: area

    // Hover configuration.
    property int hoverEffect: GestureRules.Fade
    property var hoverColor: undefined
    property var hoverOpacity: undefined
    property int cursorShape: Qt.PointingHandCursor
    // Tap configuration.
    property real tapOpacity: 0.5
    property var tapAction: null
    // Decoration; the fill colour is the animated one. Undefined fill means none.
    property var color: undefined
    property real radius: 0
    property color borderColor: "transparent"
    property real borderWidth: 0
    // Shadow of the decoration; none while the colour is fully transparent.
    property color shadowColor: "transparent"
    property real shadowBlur: 0
    property real shadowSpread: 0
    property real shadowOffsetX: 0
    property real shadowOffsetY: 0
    // Padding between the area's edge and the content.
    property real padding: 0
    property real leftPadding: area.padding
    property real rightPadding: area.padding
    property real topPadding: area.padding
    property real bottomPadding: area.padding
    // When set, the single content item is sized to the space inside the padding.
    property bool fillContent: false
    // How far the focus ring sits outside the area; negative draws it inside (clipped parents).
    property real focusRingOffset: 3

    default property alias content: contentHolder.data

    readonly property bool interactive: typeof area.tapAction === "function"
    readonly property bool isHovered: area._hovered
    readonly property bool isPressed: area._pressed
    readonly property real floorOpacity: GestureRules.floorOpacityOf(area.tapOpacity, area.hoverOpacity)
    readonly property real fadeProgress: area._fade
    readonly property real colorProgress: area._colorProgress
    readonly property real contentOpacity: contentHolder.opacity
    readonly property color currentColor: background.color
    readonly property Item contentItem: contentHolder.children.length > 0 ? contentHolder.children[0] : null
    readonly property Item focusRing: ring

    signal entered()
    signal exited()
    signal tapped()

    property bool _hovered: false
    property bool _pressed: false
    property real _fade: 0
    property real _colorProgress: 0
    property bool _alive: true
    property var _fadeDone: null
    property var _colorDone: null

    activeFocusOnTab: area.interactive
    Accessible.role: area.interactive ? Accessible.Button : Accessible.Client
    Accessible.focusable: area.interactive
    Accessible.focused: area.activeFocus
    Accessible.onPressAction: area.activate()
    Keys.onPressed: function(event) {
        if (!area.interactive || event.isAutoRepeat)
            return
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
            event.accepted = true
            area.activate()
        }
    }

    // What a click does, for the keyboard and assistive tools.
    function activate() {
        if (!area.interactive)
            return
        area.tapped()
        area.tapAction(area)
    }

    implicitWidth: (area.contentItem ? area.contentItem.implicitWidth : 0) + area.leftPadding + area.rightPadding
    implicitHeight: (area.contentItem ? area.contentItem.implicitHeight : 0) + area.topPadding + area.bottomPadding

    function _run(animation, doneName, target, step, done) {
        animation.stop()
        area[doneName] = null
        const to = Math.max(0, Math.min(1, step.target))
        if (area[target] === to) {
            // Already there: completes at once, like an animation of zero length. An area destroyed
            // meanwhile is gone from its id by then, not only no longer alive.
            if (done)
                Qt.callLater(function() { if (area && area._alive) done() })
            return
        }
        animation.to = to
        animation.duration = step.duration
        animation.easing.bezierCurve = step.emphasized ? GestureRules.emphasizedCurve : GestureRules.easeOutCubicCurve
        area[doneName] = done
        animation.start()
    }

    function _fadeStep(done) {
        area._run(fadeAnimation, "_fadeDone", "_fade",
                  GestureRules.fadeStepOf(area._pressed, area._hovered, area.hoverEffect, area.tapOpacity, area.hoverOpacity),
                  done)
    }

    function _colorStep(done) {
        area._run(colorAnimation, "_colorDone", "_colorProgress", GestureRules.colorStepOf(area._hovered), done)
    }

    function _animateHover() {
        if (area.hoverEffect === GestureRules.Custom)
            return
        if (colorAnimation.running && area.hoverEffect === GestureRules.Color)
            return
        if (fadeAnimation.running && area._pressed && area.hoverEffect === GestureRules.Fade)
            return
        const h = area._hovered
        const catchUp = function() {
            if (area._alive && area._hovered !== h)
                area._animateHover()
        }
        if (area.hoverEffect === GestureRules.Fade) {
            area._fadeStep(catchUp)
        } else if (area.hoverEffect === GestureRules.Color) {
            area._colorStep(catchUp)
        } else {
            area._fadeStep(catchUp)
            area._colorStep(catchUp)
        }
    }

    function _animateTap() {
        if (!area.interactive)
            return
        if (!fadeAnimation.running || area._pressed) {
            const q = area._pressed
            area._fadeStep(function() {
                if (area._alive && area._pressed !== q)
                    area._animateTap()
            })
        }
        // Otherwise the running fade's completion catches up.
    }

    onFloorOpacityChanged: area._animateTap()
    onHoverColorChanged: area._animateHover()
    onColorChanged: area._animateHover()

    Component.onDestruction: {
        area._alive = false
        fadeAnimation.stop()
        colorAnimation.stop()
        area._fadeDone = null
        area._colorDone = null
    }

    NumberAnimation {
        id: fadeAnimation
        target: area
        property: "_fade"
        easing.type: Easing.BezierSpline
        onFinished: {
            const done = area._fadeDone
            area._fadeDone = null
            if (done && area._alive)
                done()
        }
    }

    NumberAnimation {
        id: colorAnimation
        target: area
        property: "_colorProgress"
        easing.type: Easing.BezierSpline
        onFinished: {
            const done = area._colorDone
            area._colorDone = null
            if (done && area._alive)
                done()
        }
    }

    MouseArea {
        id: pointer
        objectName: "gesturePointer"
        anchors.fill: parent
        // Not interactive: invisible, so it neither takes events nor sets a cursor.
        visible: area.interactive
        enabled: area.interactive
        hoverEnabled: true
        cursorShape: area.cursorShape

        onPressed: {
            if (!area._pressed) {
                area._pressed = true
                area._animateTap()
            }
        }
        onReleased: {
            if (area._pressed) {
                area._pressed = false
                area._animateTap()
            }
        }
        onCanceled: {
            if (area._pressed) {
                area._pressed = false
                area._animateTap()
            }
        }
        onClicked: area.activate()
        onEntered: {
            if (!area._hovered) {
                area._hovered = true
                area._animateHover()
            }
            area.entered()
        }
        onExited: {
            if (area._hovered) {
                area._hovered = false
                area._animateHover()
            }
            area.exited()
        }
    }

    Loader {
        active: area.shadowColor.a > 0 && area.shadowBlur > 0
        anchors.fill: parent
        sourceComponent: BoxShadow {
            target: background
            blur: area.shadowBlur
            spreadDistance: area.shadowSpread
            offsetX: area.shadowOffsetX
            offsetY: area.shadowOffsetY
            radius: area.radius
            color: area.shadowColor
        }
    }

    AnimatedColor {
        id: background
        anchors.fill: parent
        progress: area._colorProgress
        fromColor: area.color
        toColor: area.hoverColor !== undefined ? area.hoverColor : area.color
        radius: area.radius
        border.color: area.borderColor
        border.width: area.borderWidth
    }

    Item {
        id: contentHolder
        anchors.fill: parent
        anchors.leftMargin: area.leftPadding
        anchors.rightMargin: area.rightPadding
        anchors.topMargin: area.topPadding
        anchors.bottomMargin: area.bottomPadding
        opacity: 1 - area._fade * (1 - area.floorOpacity)

        onChildrenChanged: {
            if (area.fillContent && area.contentItem)
                area.contentItem.anchors.fill = contentHolder
        }
    }

    Rectangle {
        id: ring
        objectName: "focusRing"
        anchors.fill: parent
        anchors.margins: -area.focusRingOffset
        visible: area.interactive && area.activeFocus
        radius: area.radius > 0 ? area.radius + area.focusRingOffset : 4
        color: "transparent"
        border.width: 2
        border.color: AppTheme.colors.link
    }
}
