import QtQuick
import Corvane.UiKit

// No device is registered to the employee; the button asks again.
PageState {
    id: page

    required property var refreshAction

    objectName: "myDevicesEmptyPage"
    icon: "assets/visual/icons/computer.svg"
    description: qsTrId("myDevices.emptyPage.description")
    buttonTitle: qsTrId("myDevices.emptyPage.buttonTitle")
    pressedAction: function() { page.refreshAction() }
}
