import QtQuick
import Corvane.AppTheme
import Corvane.UiKit

// The red button; only its title fades on hover and press, the background stays.
GestureArea {
    id: button

    property string title

    hoverEffect: GestureRules.Fade
    tapOpacity: 0.5
    color: AppTheme.colors.accent
    borderColor: AppTheme.colors.accent
    borderWidth: 2
    radius: 8
    leftPadding: 20
    rightPadding: 20
    topPadding: 8
    bottomPadding: 8
    Accessible.name: button.title

    Text {
        text: button.title
        color: AppTheme.colors.onAccent
        font: AppTheme.font(14, 500)
    }
}
