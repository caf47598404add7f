import QtQuick
import Corvane.AppTheme
import Corvane.UiKit

// A small text action under the complete-in-browser texts. Tab reaches it; Return, Enter or Space
// then press it, and the focus frame shows where the keyboard is.
GestureArea {
    id: button

    required property string title
    // The longest text the action shows, so that it keeps one width when its text changes.
    property string widestTitle: button.title
    property string accessibleName: button.title
    property var action: null

    hoverEffect: GestureRules.Fade
    tapOpacity: 0.5
    tapAction: function() {
        button.press()
    }
    radius: 6
    borderWidth: 1
    borderColor: button.activeFocus ? AppTheme.colors.link : "transparent"
    leftPadding: 8
    rightPadding: 8
    topPadding: 4
    bottomPadding: 4
    fillContent: true
    implicitWidth: Math.ceil(Math.max(label.implicitWidth, widest.advanceWidth)) + button.leftPadding
                   + button.rightPadding
    activeFocusOnTab: true
    Keys.onReturnPressed: button.press()
    Keys.onEnterPressed: button.press()
    Keys.onSpacePressed: button.press()

    Accessible.role: Accessible.Button
    Accessible.name: button.accessibleName
    Accessible.focusable: true
    Accessible.onPressAction: button.press()

    function press() {
        if (typeof button.action === "function")
            button.action()
    }

    TextMetrics {
        id: widest
        text: button.widestTitle
        font: label.font
    }

    Text {
        id: label
        text: button.title
        horizontalAlignment: Text.AlignHCenter
        font: AppTheme.font(14, 600)
        color: AppTheme.colors.link
    }
}
