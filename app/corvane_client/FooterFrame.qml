import QtQuick

// The frame of the footer under every page; its content view joins with the home screen's work.
Rectangle {
    id: frame

    objectName: "footerFrame"
    implicitHeight: 44
    color: "#ffffff"

    Rectangle {
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 1
        color: "#1a000000"
    }
}
