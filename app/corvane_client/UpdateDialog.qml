import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Client

// Offers a newer release when the update check finds one.
Popup {
    id: dialog

    required property UpdatePrompt prompt

    objectName: "updateDialog"
    parent: Overlay.overlay
    anchors.centerIn: parent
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

    contentItem: ColumnLayout {
        spacing: 12

        Text {
            Layout.fillWidth: true
            text: qsTrId("updater.title")
            font.pixelSize: 18
            font.weight: Font.Bold
            color: "#353535"
            wrapMode: Text.WordWrap
        }

        Text {
            Layout.fillWidth: true
            text: qsTrId("updater.message").arg(dialog.prompt.version).arg(dialog.prompt.currentVersion)
            font.pixelSize: 14
            color: "#5a5a5a"
            wrapMode: Text.WordWrap
        }

        RowLayout {
            Layout.alignment: Qt.AlignRight
            Layout.topMargin: 8
            spacing: 12

            Button {
                id: laterButton
                objectName: "updateLaterButton"
                text: qsTrId("updater.later")
                flat: true
                onClicked: dialog.prompt.dismiss()
            }

            Button {
                id: downloadButton
                objectName: "updateDownloadButton"
                text: qsTrId("updater.download")
                onClicked: dialog.prompt.download()
                contentItem: Text {
                    text: downloadButton.text
                    color: "#ffffff"
                    font.pixelSize: 14
                    font.weight: Font.Medium
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                background: Rectangle {
                    implicitWidth: 110
                    implicitHeight: 36
                    radius: 8
                    color: downloadButton.down ? "#a5282a" : (downloadButton.hovered ? "#d34547" : "#c63031")
                }
            }
        }
    }
}
