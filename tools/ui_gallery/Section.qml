import QtQuick
import Corvane.AppTheme

// A titled group of samples.
Column {
    id: section

    property string title
    default property alias content: body.data

    spacing: 10

    Text {
        text: section.title
        font: AppTheme.font(12, 600)
        color: AppTheme.colors.secondaryText
    }
    Flow {
        id: body
        width: section.width
        spacing: 16
    }
}
