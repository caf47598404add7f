import QtQuick
import Corvane.AppTheme
import Corvane.UiKit

// The white rounded "sign in with Google" button.
GestureArea {
    id: button

    required property string label
    property var action: null

    hoverEffect: GestureRules.Color
    hoverColor: AppTheme.colors.buttonHoverTint
    cursorShape: Qt.PointingHandCursor
    tapOpacity: 0.5
    tapAction: function() {
        button.press()
    }
    color: AppTheme.colors.primary
    radius: 29
    borderColor: AppTheme.colors.border
    borderWidth: 2
    topPadding: 16
    bottomPadding: 16
    fillContent: true
    // Return, Enter or Space press the button once it has the keyboard focus (the sign-in page gives
    // it that at once).
    activeFocusOnTab: true
    Accessible.name: button.label
    Keys.onReturnPressed: button.press()
    Keys.onEnterPressed: button.press()
    Keys.onSpacePressed: button.press()

    function press() {
        if (typeof button.action === "function")
            button.action()
    }
    implicitWidth: row.implicitWidth + 48
    implicitHeight: row.implicitHeight + button.topPadding + button.bottomPadding

    Item {
        implicitHeight: row.implicitHeight

        Row {
            id: row
            anchors.centerIn: parent
            spacing: 8

            AppIcon {
                anchors.verticalCenter: parent.verticalCenter
                path: "assets/visual/icons/google_logo.svg"
                size: 28
            }

            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: button.label
                font: AppTheme.theme.textButton
                color: AppTheme.colors.primaryText
            }
        }
    }
}
