import QtQuick
import QtQuick.Controls
import Corvane.Client

// Offers a newer release when the update check finds one.
Popup {
    id: dialog

    required property UpdatePrompt prompt

    objectName: "updateDialog"
    parent: Overlay.overlay
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? Math.round((parent.height - height) / 2) : 0
    width: 420
    modal: true
    focus: true
    padding: 28
    visible: dialog.prompt.visible
    closePolicy: Popup.CloseOnEscape
    onClosed: if (dialog.prompt.visible) dialog.prompt.dismiss()

    background: Rectangle {
        radius: 12
        color: "#ffffff"
        border.color: "#14000000"
    }

    Overlay.modal: Rectangle { color: "#66000000" }

    contentItem: Column {
        spacing: 12

        Text {
            objectName: "updateTitle"
            width: dialog.availableWidth
            text: qsTrId("updater.title")
            textFormat: Text.PlainText
            font.pixelSize: 18
            font.weight: Font.Bold
            color: "#353535"
            wrapMode: Text.WordWrap
        }

        // The version comes from the feed: shown as the text it is, never as markup.
        Text {
            objectName: "updateMessage"
            width: dialog.availableWidth
            text: qsTrId("updater.message").arg(dialog.prompt.version).arg(dialog.prompt.currentVersion)
            textFormat: Text.PlainText
            font.pixelSize: 14
            color: "#5a5a5a"
            wrapMode: Text.WordWrap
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
                text: qsTrId("updater.later")
                flat: true
                onClicked: dialog.prompt.dismiss()
            }

            PrimaryButton {
                objectName: "updateDownloadButton"
                text: qsTrId("updater.download")
                onClicked: dialog.prompt.download()
            }
        }
    }
}
