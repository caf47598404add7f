import QtQuick
import QtQuick.Window
import Corvane.AppTheme

Window {
    id: window

    required property string page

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
            pageLoader.setSource("ShellPage.qml", { collapsed: window.page === "collapsed" })
    }
}
