import QtQml
import Corvane.PopupNotificationStack

// What a stack offers the views below it: the item builder and the operations bound to the stack.
QtObject {
    id: data

    required property PopupStackController controller
    property Component itemBuilder: null

    function addItem(notification) {
        return data.controller.addItem(notification)
    }
    function removeItem(uuid, isInstantRemoval) {
        return data.controller.removeItem(uuid, isInstantRemoval === true)
    }
    function pauseItemTimer(uuid) {
        data.controller.pauseItemTimer(uuid)
    }
    function startItemTimer(uuid) {
        data.controller.startItemTimer(uuid)
    }
}
