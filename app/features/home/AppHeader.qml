import QtQuick
import Corvane.AppTheme
import Corvane.Features.Home
import Corvane.UiKit

// The bar over the page: the company logo in a block as wide as the extended side bar, and the
// signed-in employee with the logout menu at the right.
AppShadowBox {
    id: bar

    required property HomeBloc bloc
    property list<MenuItem> menuItems
    readonly property HeaderItem headerItem: item

    height: 80
    Accessible.role: Accessible.ToolBar
    Accessible.name: qsTrId("header.title")

    Item {
        anchors.fill: parent
        anchors.topMargin: 16
        anchors.bottomMargin: 16

        Item {
            id: logoBlock
            width: 246
            height: parent.height

            // No action: the logo shows no hover or press feedback and keeps the default cursor.
            GestureArea {
                objectName: "headerLogo"
                Accessible.role: Accessible.Graphic
                Accessible.name: qsTrId("header.logo")
                x: 32
                anchors.verticalCenter: parent.verticalCenter
                leftPadding: 6
                rightPadding: 6
                topPadding: 4
                bottomPadding: 4

                AppIcon {
                    path: "assets/visual/icons/logo.svg"
                }
            }

            Rectangle {
                anchors.right: parent.right
                width: AppTheme.theme.dividerThickness
                height: parent.height
                color: AppTheme.theme.dividerColor
            }
        }

        HeaderItem {
            id: item
            objectName: "headerItem"
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            items: bar.menuItems
            name: bar.bloc ? bar.bloc.userName : ""
            hasJobTitle: bar.bloc ? bar.bloc.hasJobTitle : false
            jobTitle: bar.bloc ? bar.bloc.jobTitle : ""
            pictureUrl: bar.bloc ? bar.bloc.pictureUrl : ""
        }
    }
}
