import QtQuick

Rectangle {
    width: 1150
    height: 750
    color: "white"

    Text {
        anchors.centerIn: parent
        text: "Hello"
    }
}
