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
    // The links of the markup, {href, text}, in order.
    readonly property var links: {
        const found = []
        const link = /<a\s+href="([^"]*)"[^>]*>([\s\S]*?)<\/a>/g
        let match
        while ((match = link.exec(view.text)) !== null)
            found.push({ href: match[1], text: match[2].replace(/<[^>]*>/g, "") })
        return found
    }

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

    // Qt Quick gives a text's links to assistive tools as plain words, which a screen reader can neither
    // find nor follow: each link is offered again, over the text, as a link of its own.
    Repeater {
        model: typeof view.linkTapAction === "function" ? view.links : []
        delegate: Item {
            required property var modelData
            width: label.width
            height: label.height
            Accessible.role: Accessible.Link
            Accessible.name: modelData.text
            Accessible.onPressAction: view.linkTapAction(modelData.href)
        }
    }
}
