import QtQuick
import Corvane.AppTheme
import Corvane.UiKit

// A footer text in the link colour. It has no tap action, so it does not react to the pointer.
GestureArea {
    id: item

    property string title

    hoverEffect: GestureRules.Fade
    tapOpacity: 0.5
    Accessible.role: item.interactive ? Accessible.Button : Accessible.StaticText
    Accessible.name: item.title

    Text {
        text: item.title
        color: AppTheme.colors.link
        font: AppTheme.font(14, 400)
    }
}
