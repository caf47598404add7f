import QtQuick
import Corvane.AppTheme
import Corvane.UiKit

// The employee's round picture, then the name and, when there is one, the job title.
Row {
    id: info

    property string name
    property bool hasJobTitle: false
    property string jobTitle
    property string pictureUrl
    readonly property Item picture: avatar
    readonly property Item texts: column

    spacing: 12

    AppNetworkImageWidget {
        id: avatar
        anchors.verticalCenter: parent.verticalCenter
        url: info.pictureUrl
        placeholder: "assets/visual/icons/general.svg"
        size: 50
        Accessible.name: qsTrId("header.picture").arg(info.name)
    }

    Column {
        id: column
        objectName: "userInfoTexts"
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(200, Math.max(nameText.implicitWidth, info.hasJobTitle ? jobTitleText.implicitWidth : 0))
        spacing: info.hasJobTitle ? 2 : 0

        Text {
            id: nameText
            objectName: "userName"
            Accessible.role: Accessible.StaticText
            Accessible.name: info.name
            width: parent.width
            text: info.name
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font: AppTheme.font(14, 600)
            color: AppTheme.colors.primaryText
        }

        Text {
            id: jobTitleText
            objectName: "userJobTitle"
            Accessible.role: Accessible.StaticText
            Accessible.name: info.jobTitle
            width: parent.width
            visible: info.hasJobTitle
            text: info.jobTitle
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font: AppTheme.font(14, 400)
            color: AppTheme.colors.secondaryText
        }
    }
}
