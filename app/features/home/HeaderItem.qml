import QtQuick
import Corvane.AppTheme
import Corvane.UiKit

// The signed-in employee in the header: the anchor of the menu, whose arrow turns while it is open.
MenuWrapper {
    id: header

    property string name
    property bool hasJobTitle: false
    property string jobTitle
    property string pictureUrl
    readonly property real arrowRotation: arrow.rotation
    readonly property Item userInfo: info

    menuWidth: 200
    menuMarginLeft: 8
    menuMarginRight: 8
    menuMarginTop: 10
    menuMarginBottom: 10
    Accessible.name: qsTrId("header.accountMenu").arg(header.name)
    Accessible.description: header.hasJobTitle ? header.jobTitle : ""

    Row {
        spacing: 16

        UserInfo {
            id: info
            anchors.verticalCenter: parent.verticalCenter
            name: header.name
            hasJobTitle: header.hasJobTitle
            jobTitle: header.jobTitle
            pictureUrl: header.pictureUrl
        }

        AppIcon {
            id: arrow
            objectName: "menuArrow"
            anchors.verticalCenter: parent.verticalCenter
            path: "assets/visual/icons/down_arrow.svg"
            size: 16
            rotation: header.isMenuOpen ? 180 : 0

            Behavior on rotation {
                NumberAnimation { duration: 200 }
            }
        }
    }
}
