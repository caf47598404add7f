import QtQuick
import Corvane.CoreUi
import Corvane.UiKit

// The splash's one look: the welcome view over the large loading indicator, in the middle.
Item {
    Column {
        anchors.centerIn: parent
        spacing: 40

        WelcomeTextWidget {
            anchors.horizontalCenter: parent.horizontalCenter
        }

        AppLoader {
            anchors.horizontalCenter: parent.horizontalCenter
            size: AppLoader.Big
        }
    }
}
