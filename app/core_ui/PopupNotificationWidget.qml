import QtQuick
import Corvane.AppTheme
import Corvane.UiKit
import Corvane.CoreUi

// How a pop-up looks: icon, title and message on the notification's colours; on an error pop-up, the
// control that copies its details for a support request; the close control only while the pop-up
// can still be closed.
Item {
    id: popup

    property var notification
    // Absent while the pop-up animates out.
    property var closeAction: null
    readonly property bool hasClose: typeof popup.closeAction === "function"
    readonly property var info: PopupNotifications.describe(popup.notification)
    // Only an absent message falls back to the default text; an empty one stays empty.
    readonly property string shownMessage: popup.info.hasMessage ? popup.info.message
                                                                 : qsTrId("popupNotification.message.error")
    readonly property string shownTitle: popup.info.valid ? qsTrId(popup.info.title) : ""
    readonly property bool hasCopy: popup.info.valid && popup.info.reportsError === true
    property bool detailsCopied: false

    function copyDetails() {
        if (!popup.hasCopy)
            return
        const report = PopupNotifications.copyErrorReport(popup.notification, popup.shownTitle, popup.shownMessage)
        popup.detailsCopied = report.length > 0
    }

    // Raised once, when the pop-up first has a notification and a window: its row hands the
    // notification over only after building it.
    property bool _alerted: false
    function _alert() {
        if (popup._alerted || !popup.info.valid || !popup.Window.window)
            return
        popup._alerted = true
        AccessibleAlert.raise(popup)
    }
    onInfoChanged: Qt.callLater(popup._alert)
    Window.onWindowChanged: Qt.callLater(popup._alert)

    implicitWidth: 318
    // Announced as an alert when it appears; assistive tools read the title, then the message.
    Accessible.role: Accessible.AlertMessage
    Accessible.name: popup.shownTitle
    Accessible.description: popup.shownMessage
    implicitHeight: card.height

    BoxShadow {
        target: card
        blur: 10
        offsetY: 4
        radius: 10
        color: AppTheme.colors.shadow
    }

    Rectangle {
        id: card
        width: popup.width
        height: row.implicitHeight + 32
        radius: 10
        color: popup.info.valid ? popup.info.backgroundColor : AppTheme.colors.primary
        border.width: 1
        border.color: popup.info.valid ? popup.info.borderColor : "transparent"

        Row {
            id: row
            x: 16
            y: 16
            width: card.width - 32
            spacing: 12

            AppIcon {
                id: icon
                path: popup.info.valid ? popup.info.icon : ""
            }

            Column {
                width: row.width - icon.width - row.spacing - (popup.hasClose ? close.width + row.spacing : 0)
                       - (popup.hasCopy ? copy.width + row.spacing : 0)
                Text {
                    objectName: "popupTitle"
                    width: parent.width
                    text: popup.shownTitle
                    font: AppTheme.font(14, 700)
                    color: AppTheme.colors.primaryText
                    wrapMode: Text.Wrap
                }
                Text {
                    objectName: "popupMessage"
                    width: parent.width
                    text: popup.shownMessage
                    // Messages often carry a server's own answer; markup in it is shown, not obeyed.
                    textFormat: Text.PlainText
                    font: AppTheme.font(14, 400)
                    color: AppTheme.colors.primaryText
                    wrapMode: Text.Wrap
                }
            }

            GestureArea {
                id: copy
                objectName: "popupCopyDetails"
                visible: popup.hasCopy
                hoverEffect: GestureRules.Fade
                tapOpacity: 0.5
                tapAction: popup.hasCopy ? function() { popup.copyDetails() } : null
                radius: 4
                borderWidth: 1
                borderColor: copy.activeFocus ? AppTheme.colors.link : "transparent"
                activeFocusOnTab: popup.hasCopy
                Keys.onReturnPressed: popup.copyDetails()
                Keys.onEnterPressed: popup.copyDetails()
                Keys.onSpacePressed: popup.copyDetails()

                Accessible.role: Accessible.Button
                Accessible.name: popup.detailsCopied ? qsTrId("popupNotification.detailsCopied")
                                                     : qsTrId("popupNotification.copyDetails")
                Accessible.description: qsTrId("popupNotification.copyDetailsDescription")
                Accessible.focusable: true
                Accessible.onPressAction: popup.copyDetails()

                AppIcon {
                    path: popup.detailsCopied ? "assets/visual/icons/check_icon.svg"
                                              : "assets/visual/icons/copy_icon.svg"
                    color: AppTheme.colors.primaryText
                }
            }

            GestureArea {
                id: close
                objectName: "popupClose"
                Accessible.name: qsTrId("popupNotification.close")
                visible: popup.hasClose
                hoverEffect: GestureRules.Fade
                tapOpacity: 0.5
                tapAction: popup.hasClose ? function() { popup.closeAction() } : null

                AppIcon {
                    path: "assets/visual/icons/cross_icon.svg"
                }
            }
        }
    }
}
