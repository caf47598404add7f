import QtQuick
import Corvane.AppTheme
import Corvane.Features.General

// Status line, ring and card, centred in one column. A fifth of the spare height goes above the
// status line, the rest to the card's area.
Item {
    id: content

    required property connectionDataView view

    readonly property real gap: 30
    readonly property real fixedHeight: content.gap + status.height + content.gap + indicator.height
                                        + content.gap + content.gap
    readonly property real spare: Math.max(0, content.height - content.fixedHeight)

    objectName: "GeneralContent"

    ConnectionStatusWidget {
        id: status
        anchors.horizontalCenter: parent.horizontalCenter
        y: content.gap + content.spare / 5
        view: content.view
    }

    // Sits in the gap under the status line, so that nothing else moves when it appears.
    Text {
        id: whyOffline
        objectName: "whyOfflineText"
        anchors.horizontalCenter: parent.horizontalCenter
        y: status.y + status.height + 4
        width: Math.min(implicitWidth, content.width)
        visible: content.view.whyOfflineKey !== ""
        text: visible ? qsTrId(content.view.whyOfflineKey) : ""
        textFormat: Text.PlainText
        font: AppTheme.font(14, 400)
        color: AppTheme.colors.secondaryText
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignHCenter
        Accessible.role: Accessible.StaticText
        Accessible.name: whyOffline.text
        Accessible.ignored: !whyOffline.visible
    }

    ConnectionIndicator {
        id: indicator
        anchors.horizontalCenter: parent.horizontalCenter
        y: status.y + status.height + content.gap
        view: content.view
    }

    Item {
        id: cardArea
        objectName: "cardArea"
        x: 0
        y: indicator.y + indicator.height + content.gap
        width: content.width
        height: content.spare * 4 / 5

        ConnectionDataWidget {
            objectName: "connectionCard"
            anchors.centerIn: parent
            width: Math.min(350, cardArea.width)
            visible: content.view.cardShown
            ip: content.view.ip
            location: content.view.location
            flagCode: content.view.flagCode
        }
    }
}
