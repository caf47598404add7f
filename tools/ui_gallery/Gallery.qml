import QtQuick
import QtQuick.Window
import Corvane.AppTheme
import Corvane.PopupNotificationStack

Window {
    id: window

    required property string page
    required property StackClock popupClock

    width: 1400
    height: 900
    visible: true
    color: AppTheme.theme.pageBackground
    title: "Corvane UI gallery — " + window.page

    Loader {
        id: pageLoader
        anchors.fill: parent
    }

    Component.onCompleted: {
        if (window.page === "controls")
            pageLoader.setSource("ControlsPage.qml")
        else
            pageLoader.setSource("ShellPage.qml", { collapsed: window.page === "collapsed", popupClock: window.popupClock })
    }
}
