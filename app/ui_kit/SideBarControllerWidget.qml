import QtQuick
import Corvane.UiKit

// Owns the side bar's extended flag, selected index, width animation (76 <-> 246, 300 ms) and the
// window-width watch. Wraps the whole page; views below find the controller with SideBarRules.
Item {
    id: widget

    property int selectedIndex: 0
    property bool isExtended: true
    // Every change the side bar makes itself (toggle button, narrow window).
    signal extendedChanged(bool extended)

    default property alias page: pageHolder.data

    readonly property SideBarController sideBarController: SideBarController {
        value: widget._value
        sizeValue: SideBarRules.collapsedWidth + (SideBarRules.extendedWidth - SideBarRules.collapsedWidth) * widget._value
        selectedIndex: widget._selected
        running: animation.running
        toggleExtendedAction: widget._onToggleExtended
        selectIndexAction: widget._onSelectIndex
    }
    readonly property bool currentlyExtended: widget._extended
    readonly property WindowWidthWatch widthWatch: watch

    property real _value: widget.isExtended ? 1 : 0
    property bool _extended: widget.isExtended
    property int _selected: widget.selectedIndex

    function _animateWith(flag) {
        const to = flag ? 1 : 0
        if (widget._value === to && !animation.running)
            return
        animation.stop()
        // Like a controller running forward or back: the time left scales with the distance left.
        animation.duration = Math.round(SideBarRules.duration * Math.abs(to - widget._value))
        animation.to = to
        animation.start()
    }

    function _expandWith(flag) {
        widget._extended = flag
        widget.extendedChanged(flag)
        widget._animateWith(flag)
    }

    function _onToggleExtended() {
        widget._expandWith(!widget._extended)
    }

    function _onSelectIndex(index) {
        widget._selected = index
    }

    // One window-metrics change, with the window's width in physical pixels.
    function windowMetricsChanged(physicalWidth) {
        if (watch.update(physicalWidth, SideBarRules.extendedWidth, widget._extended))
            widget._expandWith(false)
    }

    Component.onCompleted: {
        // From here on the value only moves through the animation.
        widget._value = widget._value
    }

    onIsExtendedChanged: {
        widget._extended = widget.isExtended
        widget._animateWith(widget.isExtended)
    }
    onSelectedIndexChanged: widget._selected = widget.selectedIndex

    WindowWidthWatch {
        id: watch
    }

    NumberAnimation {
        id: animation
        target: widget
        property: "_value"
        easing.type: Easing.Linear
    }

    Connections {
        target: widget.Window.window
        function onWidthChanged() {
            const window = widget.Window.window
            widget.windowMetricsChanged(window.width * window.devicePixelRatio)
        }
    }

    Item {
        id: pageHolder
        anchors.fill: parent
    }
}
