import QtQuick
import Corvane.AppTheme
import Corvane.Features.General
import Corvane.UiKit

// The status heading, followed by a small loader while the client is still reaching the server.
Row {
    id: status

    required property connectionDataView view

    spacing: 12
    // A live region: assistive tools read the status again whenever its name changes.
    Accessible.role: Accessible.StatusBar
    Accessible.name: status.view.valid ? qsTrId(status.view.statusKey) : ""

    Text {
        objectName: "statusText"
        anchors.verticalCenter: parent.verticalCenter
        text: qsTrId(status.view.statusKey)
        font: AppTheme.font(26, 700)
        color: AppTheme.colors.heading
        horizontalAlignment: Text.AlignHCenter
    }

    AppLoader {
        objectName: "statusLoader"
        anchors.verticalCenter: parent.verticalCenter
        size: AppLoader.Small
        visible: status.view.statusLoader
    }
}
