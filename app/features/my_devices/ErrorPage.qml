import QtQuick
import Corvane.UiKit

// The list could not be fetched; the button tries again.
PageState {
    id: page

    required property var refreshAction

    objectName: "myDevicesErrorPage"
    icon: "assets/visual/icons/computer_error.svg"
    description: qsTrId("myDevices.errorPage.description")
    buttonTitle: qsTrId("myDevices.errorPage.buttonTitle")
    pressedAction: function() { page.refreshAction() }
}
