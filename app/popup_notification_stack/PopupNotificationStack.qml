import QtQuick
import Corvane.AppTheme
import Corvane.PopupNotificationStack

// Lays a column of short-lived notifications over the right edge of its content. Each stays for
// 3 seconds of unpaused time. The panel slides in with the first and out with the last.
Item {
    id: stack

    // Builds one notification's content; the created item gets `notification` and `closeAction`.
    property Component itemBuilder: null
    // Builds the remove-all control; the created item gets `removeAllAction`.
    property Component removeAllButtonBuilder: null
    // What the entries' timers run on: made from the application's timer source by its owner.
    required property StackClock clock
    default property alias child: childHolder.data

    readonly property PopupStackController controller: controller
    readonly property PopupNotificationsData popupNotificationsData: notificationsData
    // 0 hidden to the right, 1 in place.
    property real panelProgress: 0
    readonly property Item panel: panel
    readonly property Item list: animatedList

    function addItem(notification) { return controller.addItem(notification) }
    function removeItem(uuid, isInstantRemoval) { return controller.removeItem(uuid, isInstantRemoval === true) }
    function removeAll() { controller.removeAll() }

    PopupStackController {
        id: controller
        clock: stack.clock
        onPanelShownChanged: stack._runPanel(controller.panelShown)
    }

    PopupNotificationsData {
        id: notificationsData
        controller: controller
        itemBuilder: stack.itemBuilder
    }

    function _runPanel(forward) {
        const to = forward ? 1 : 0
        panelAnimation.stop()
        panelAnimation.duration = Math.round(300 * Math.abs(to - stack.panelProgress))
        panelAnimation.to = to
        panelAnimation.start()
    }

    NumberAnimation {
        id: panelAnimation
        target: stack
        property: "panelProgress"
    }

    Item {
        id: childHolder
        anchors.fill: parent
    }

    Item {
        id: panel
        objectName: "popupPanel"
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.right: parent.right
        width: Math.max(animatedList.implicitWidth, removeAllLoader.width)
        visible: stack.panelProgress > 0
        transform: Translate { x: panel.width * (1 - stack.panelProgress) }

        Rectangle {
            anchors.fill: parent
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: "transparent" }
                GradientStop { position: 1 / 3; color: AppTheme.colors.stackFadeNear }
                GradientStop { position: 2 / 3; color: AppTheme.colors.stackFadeMiddle }
                GradientStop { position: 1; color: AppTheme.colors.stackFadeEdge }
            }
        }

        Loader {
            id: removeAllLoader
            anchors.right: parent.right
            anchors.top: parent.top
            sourceComponent: stack.removeAllButtonBuilder
            onLoaded: removeAllLoader.item.removeAllAction = controller.removeAll
        }

        PopupsAnimatedList {
            id: animatedList
            objectName: "popupsList"
            anchors.right: parent.right
            anchors.top: removeAllLoader.bottom
            anchors.bottom: parent.bottom
            width: 350
            notificationsData: notificationsData
            controller: controller
        }
    }
}
