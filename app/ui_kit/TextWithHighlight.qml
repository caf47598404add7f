import QtQuick
import Corvane.AppTheme
import Corvane.UiKit

// A short marked-up text: line breaks, links (reported through linkTapAction) and <colored> runs
// drawn in the highlight colour.
Item {
    id: view

    // The markup as given.
    property string text
    property font textStyle: AppTheme.theme.bodyMedium
    property color textColor: AppTheme.colors.primaryText
    property int textAlign: Text.AlignLeft
    property var linkColor: undefined
    property color highlightColor: AppTheme.colors.tertiaryInterface
    // Called with the link's target; without it a link does nothing.
    property var linkTapAction: null
    readonly property alias label: label
    readonly property int lineCount: label.lineCount

    implicitWidth: label.implicitWidth
    implicitHeight: label.implicitHeight

    Text {
        id: label
        width: view.width > 0 ? view.width : implicitWidth
        textFormat: Text.RichText
        text: ContentRules.richText(view.text, view.highlightColor, view.linkColor)
        font: view.textStyle
        color: view.textColor
        linkColor: view.linkColor !== undefined ? view.linkColor : view.textColor
        horizontalAlignment: view.textAlign
        wrapMode: Text.WordWrap

        onLinkActivated: function(link) {
            if (typeof view.linkTapAction === "function")
                view.linkTapAction(link)
        }

        HoverHandler {
            enabled: typeof view.linkTapAction === "function"
            cursorShape: label.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.ArrowCursor
        }
    }
}
