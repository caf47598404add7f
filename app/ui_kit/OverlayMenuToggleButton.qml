import QtQuick
import Corvane.AppTheme
import Corvane.UiKit

// The round button floating over the side bar's right edge, 36 below its top; it follows the edge
// while the strip animates and stays hidden until it has been measured.
GestureArea {
    id: button

    required property Item sideBarContext
    required property real sideBarLeft
    required property real sideBarTop

    readonly property SideBarController controller: SideBarRules.ofRequired(button.sideBarContext)
    property real buttonSize: 0
    property bool isSizeKnown: false
    readonly property real arrowTurns: 0.75 - 0.5 * SideBarRules.easeOut(button.controller ? button.controller.value : 1)

    objectName: "sideBarToggleButton"
    x: button.sideBarLeft - button.buttonSize / 2 + (button.controller ? button.controller.sizeValue : 0)
    y: button.sideBarTop + 36 - button.buttonSize / 2
    z: 10
    // Lives outside the strip's page, so it hides with the strip (a page pushed over it).
    visible: button.sideBarContext.visible
    opacity: button.isSizeKnown ? 1 : 0

    hoverEffect: GestureRules.Color
    hoverColor: AppTheme.colors.hoverFill
    tapOpacity: 0.7
    color: AppTheme.colors.primary
    borderColor: AppTheme.colors.border
    borderWidth: 1
    radius: button.width / 2
    shadowColor: AppTheme.colors.raisedShadow
    shadowBlur: 8
    padding: 10
    // Names what a press does: the strip is extended while its value is past halfway.
    Accessible.name: button.controller && button.controller.value > 0.5 ? qsTrId("sideBar.collapse")
                                                                         : qsTrId("sideBar.expand")
    tapAction: function() {
        if (button.controller)
            button.controller.toggleExtended()
    }

    function _checkToggleButtonSize() {
        if (!button.visible)
            return true
        if (button.width <= 0)
            return false
        button.buttonSize = button.width
        button.isSizeKnown = true
        return true
    }

    // Measures once laid out; a box not there yet is measured again when it gets its width.
    Component.onCompleted: Qt.callLater(button._checkToggleButtonSize)
    onWidthChanged: {
        if (!button.isSizeKnown)
            Qt.callLater(button._checkToggleButtonSize)
    }
    onVisibleChanged: {
        if (button.visible && !button.isSizeKnown)
            Qt.callLater(button._checkToggleButtonSize)
    }

    AppIcon {
        path: "assets/visual/icons/down_arrow.svg"
        size: 16
        color: AppTheme.colors.secondaryText
        rotation: 360 * button.arrowTurns
    }
}
