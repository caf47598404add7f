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
        anchors.fill: parent
        source: window.page === "controls" ? "ControlsPage.qml" : "ShellPage.qml"
        onLoaded: {
            if (item.hasOwnProperty("collapsed"))
                item.collapsed = window.page === "collapsed"
        }
    }
}
