import QtQuick

// One cell: its content centred, 10 of padding left and right.
Item {
    id: cell

    default property alias content: holder.data

    Item {
        id: holder
        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 10

        onChildrenChanged: {
            if (holder.children.length > 0)
                holder.children[0].anchors.centerIn = holder
        }
    }
}
