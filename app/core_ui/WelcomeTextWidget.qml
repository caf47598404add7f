import QtQuick
import Corvane.AppTheme
import Corvane.UiKit

// The company logo over the welcome text, shown by the splash and the sign-in page.
Column {
    id: welcome

    spacing: 24

    AppIcon {
        anchors.horizontalCenter: parent.horizontalCenter
        path: "assets/visual/icons/logo.svg"
        size: 56
    }

    TextWithHighlight {
        anchors.horizontalCenter: parent.horizontalCenter
        text: qsTrId("signInScreen.welcome")
        textStyle: AppTheme.font(30, 700)
        textAlign: Text.AlignHCenter
    }
}
