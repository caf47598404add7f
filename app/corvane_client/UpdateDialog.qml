import QtQuick
import QtQuick.Controls
import Corvane.AppTheme
import Corvane.Client

// Takes the employee from the offer of a newer release to the restart into it. While the update
// downloads, checks and installs, the dialog steps aside to the bottom of the window, which stays usable.
// A dialog rather than a plain pop-up so that assistive tools hear its title as its name; the title is
// drawn with the message, so the dialog's own header and footer are left out.
Dialog {
    id: dialog

    required property UpdatePrompt prompt

    readonly property int stage: dialog.prompt.stage
    readonly property bool busy: dialog.stage === UpdatePrompt.Downloading || dialog.stage === UpdatePrompt.Checking
                                 || dialog.stage === UpdatePrompt.Installing

    function megabytes(bytes) {
        return qsTrId("updater.megabytes").arg((bytes / (1024 * 1024)).toLocaleString(Qt.locale("en_US"), "f", 1))
    }

    function titleKey() {
        switch (dialog.stage) {
        case UpdatePrompt.Downloading: return "updater.downloadingTitle"
        case UpdatePrompt.Checking: return "updater.checkingTitle"
        case UpdatePrompt.Installing: return "updater.installingTitle"
        case UpdatePrompt.RestartOffered: return "updater.restartTitle"
        case UpdatePrompt.OpenedInDesktop: return "updater.openedTitle"
        case UpdatePrompt.Failed: return "updater.failedTitle"
        default: return "updater.title"
        }
    }

    function message() {
        switch (dialog.stage) {
        case UpdatePrompt.Downloading:
            return dialog.prompt.totalBytes > 0
                   ? qsTrId("updater.progress").arg(dialog.megabytes(dialog.prompt.receivedBytes))
                                               .arg(dialog.megabytes(dialog.prompt.totalBytes))
                   : ""
        case UpdatePrompt.Checking: return ""
        case UpdatePrompt.Installing: return qsTrId("updater.installingMessage")
        case UpdatePrompt.RestartOffered: return qsTrId("updater.restartMessage")
        case UpdatePrompt.OpenedInDesktop: return qsTrId("updater.openedMessage")
        case UpdatePrompt.Failed: return qsTrId(dialog.prompt.failure)
        default:
            return qsTrId(dialog.prompt.critical ? "updater.criticalMessage"
                                                 : (dialog.prompt.installs ? "updater.installMessage"
                                                                           : "updater.message"))
                   .arg(dialog.prompt.version).arg(dialog.prompt.currentVersion)
        }
    }

    objectName: "updateDialog"
    title: qsTrId(dialog.titleKey())
    header: null
    footer: null
    parent: Overlay.overlay
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? (dialog.busy ? parent.height - height - 56 : Math.round((parent.height - height) / 2)) : 0
    width: 420
    modal: !dialog.busy
    focus: !dialog.busy
    padding: 28
    // The flat buttons take their text from here.
    font: AppTheme.font(14, 500)
    visible: dialog.prompt.visible
    closePolicy: dialog.busy ? Popup.NoAutoClose : Popup.CloseOnEscape
    onClosed: if (dialog.prompt.visible && !dialog.busy) dialog.prompt.dismiss()

    background: Rectangle {
        radius: 12
        color: AppTheme.colors.primary
        border.color: dialog.busy ? AppTheme.colors.dialogOutlineBusy : AppTheme.colors.dialogOutline
    }

    Overlay.modal: Rectangle { color: AppTheme.colors.modalScrim }

    contentItem: Column {
        spacing: 12

        Text {
            objectName: "updateTitle"
            width: dialog.availableWidth
            text: dialog.title
            textFormat: Text.PlainText
            font: AppTheme.font(18, 700)
            color: AppTheme.colors.primaryText
            wrapMode: Text.WordWrap
        }

        // The version comes from the feed: shown as the text it is, never as markup.
        Text {
            objectName: "updateMessage"
            width: dialog.availableWidth
            visible: text.length > 0
            text: dialog.message()
            textFormat: Text.PlainText
            font: AppTheme.font(14, 400)
            color: AppTheme.colors.dialogText
            wrapMode: Text.WordWrap
        }

        // How far the download is; while checking and installing, a bar that only says "working".
        Rectangle {
            id: track

            objectName: "updateProgress"
            width: dialog.availableWidth
            height: 6
            radius: 3
            visible: dialog.busy
            Accessible.role: Accessible.ProgressBar
            Accessible.name: dialog.title
            Accessible.description: dialog.message()
            color: AppTheme.colors.progressTrack
            clip: true

            Rectangle {
                objectName: "updateProgressFill"
                height: parent.height
                radius: 3
                color: AppTheme.colors.accent
                width: dialog.stage === UpdatePrompt.Downloading && dialog.prompt.totalBytes > 0
                       ? Math.max(height, track.width * Math.min(1, dialog.prompt.receivedBytes / dialog.prompt.totalBytes))
                       : track.width / 3
                x: dialog.stage === UpdatePrompt.Downloading ? 0 : sweep.position

                QtObject {
                    id: sweep
                    property real position: 0
                }

                SequentialAnimation {
                    running: dialog.visible && dialog.busy && dialog.stage !== UpdatePrompt.Downloading
                    loops: Animation.Infinite
                    NumberAnimation {
                        target: sweep
                        property: "position"
                        from: -track.width / 3
                        to: track.width
                        duration: 1200
                    }
                }
            }
        }

        Item {
            width: dialog.availableWidth
            height: 8
        }

        Row {
            anchors.right: parent.right
            spacing: 12

            Button {
                objectName: "updateLaterButton"
                visible: dialog.stage === UpdatePrompt.Offered || dialog.stage === UpdatePrompt.RestartOffered
                text: qsTrId("updater.later")
                flat: true
                onClicked: dialog.prompt.dismiss()
            }

            Button {
                objectName: "updateCancelButton"
                visible: dialog.stage === UpdatePrompt.Downloading
                text: qsTrId("updater.cancel")
                flat: true
                onClicked: dialog.prompt.cancel()
            }

            PrimaryButton {
                objectName: "updateDownloadButton"
                visible: dialog.stage === UpdatePrompt.Offered
                text: qsTrId(dialog.prompt.installs ? "updater.update" : "updater.download")
                onClicked: dialog.prompt.installs ? dialog.prompt.update() : dialog.prompt.download()
            }

            PrimaryButton {
                objectName: "updateRestartButton"
                visible: dialog.stage === UpdatePrompt.RestartOffered
                text: qsTrId("updater.restart")
                onClicked: dialog.prompt.restart()
            }

            PrimaryButton {
                objectName: "updateOkButton"
                visible: dialog.stage === UpdatePrompt.Failed || dialog.stage === UpdatePrompt.OpenedInDesktop
                text: qsTrId("updater.ok")
                onClicked: dialog.prompt.dismiss()
            }
        }
    }
}
