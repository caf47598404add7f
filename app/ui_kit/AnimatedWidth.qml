import QtQuick

// Its content in a box whose width is the animation's current value.
Item {
    id: box

    property real value: 0
    default property alias content: holder.data

    width: box.value
    implicitHeight: holder.childrenRect.height

    Item {
        id: holder
        anchors.fill: parent
    }
}
