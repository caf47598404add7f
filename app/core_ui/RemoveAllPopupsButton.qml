import QtQuick
import Corvane.AppTheme
import Corvane.UiKit

// The red pill that removes every pop-up, inside its outer space.
Item {
    id: outer

    property var removeAllAction: null
    property real outerTop: 88
    property real outerRight: 40
    property real outerLeft: 0
    property real outerBottom: 0
    readonly property Item pill: pill

    width: pill.implicitWidth + outer.outerLeft + outer.outerRight
    height: pill.implicitHeight + outer.outerTop + outer.outerBottom

    GestureArea {
        id: pill
        objectName: "removeAllButton"
        x: outer.outerLeft
        y: outer.outerTop
        width: implicitWidth
        height: implicitHeight
        hoverEffect: GestureRules.Fade
        hoverOpacity: 0.85
        tapOpacity: 0.7
        color: AppTheme.colors.accent
        radius: Math.min(50, height / 2)
        shadowColor: AppTheme.colors.floatingButtonShadow
        shadowBlur: 4
        shadowOffsetX: 2
        shadowOffsetY: 2
        leftPadding: 10
        rightPadding: 10
        topPadding: 6
        bottomPadding: 6
        Accessible.name: qsTrId("popupNotification.removeAllButton")
        tapAction: function() {
            if (typeof outer.removeAllAction === "function")
                outer.removeAllAction()
        }

        Text {
            text: qsTrId("popupNotification.removeAllButton")
            font: AppTheme.font(14, 400)
            color: AppTheme.colors.onAccent
        }
    }
}
