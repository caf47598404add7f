import QtQuick

// Places its content at left = (positionLeft, or 0) + the animation's value and top = positionTop.
Item {
    id: box

    property real value: 0
    property var positionLeft: undefined
    property var positionTop: undefined
    default property alias content: holder.data

    x: (typeof box.positionLeft === "number" ? box.positionLeft : 0) + box.value
    y: typeof box.positionTop === "number" ? box.positionTop : 0
    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    Item {
        id: holder
        anchors.fill: parent
    }
}
