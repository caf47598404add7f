import QtQuick
import QtQuick.Layouts
import Corvane.Client
import Corvane.CoreUi
import Corvane.Features.Home
import Corvane.PopupNotificationStack

// The root view: the router's pages inside the pop-up layer, with the footer under every page.
Rectangle {
    id: root

    required property AppRouter router
    required property UpdatePrompt updatePrompt
    required property ScreenBlocs screens
    required property StackClock popupClock
    // Where the footer reads the version from.
    property PackageInfoManager packageInfo: null

    color: "#ffffff"

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        // Nothing is shown until the router has a page.
        visible: root.router.pageStack.length > 0

        PopupNotificationsWidget {
            id: popupLayer
            objectName: "popupLayer"
            router: root.router
            clock: root.popupClock
            Layout.fillWidth: true
            Layout.fillHeight: true

            RouterView {
                anchors.fill: parent
                router: root.router
                screens: root.screens
            }
        }

        FooterFrame {
            Layout.fillWidth: true
            packageInfo: root.packageInfo
        }
    }

    // The dialog, and the controls it is made of, are built only once there is a release to offer.
    Loader {
        objectName: "updateDialogLoader"
        active: root.updatePrompt.visible
        Component.onCompleted: setSource(Qt.resolvedUrl("UpdateDialog.qml"), {"prompt": root.updatePrompt})
    }
}
