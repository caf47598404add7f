import QtQuick
import Corvane.AppTheme
import Corvane.Client
import Corvane.CoreUi
import Corvane.Features.Home
import Corvane.PopupNotificationStack

// The root view: the router's pages inside the pop-up layer, with the footer under every page.
Rectangle {
    id: root

    required property AppRouter router
    required property UpdatePrompt updatePrompt
    required property BlocFactory blocs
    required property StackClock popupClock
    // Where the footer reads the version from.
    property PackageInfoManager packageInfo: null

    color: AppTheme.colors.primary

    // Anchored rather than laid out: the layouts module is not needed before the signed-in pages, and
    // loading it would delay the first frame.
    Item {
        anchors.fill: parent
        // Nothing is shown until the router has a page.
        visible: root.router.pageStack.length > 0

        PopupNotificationsWidget {
            id: popupLayer
            objectName: "popupLayer"
            router: root.router
            clock: root.popupClock
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: footer.top

            RouterView {
                anchors.fill: parent
                router: root.router
                blocs: root.blocs
            }
        }

        FooterFrame {
            id: footer
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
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
