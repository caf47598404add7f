import QtQuick
import Corvane.PopupNotificationStack

// Clips its list to the list's own height and right edge, leaving up to one list width of room on
// the left for rows that slide while swiped.
Item {
    id: clipper

    required property real listWidth
    required property real listHeight
    default property alias content: inner.data
    readonly property rect clipRect: PopupStackLookup.clipRect(clipper.listWidth, clipper.listHeight)

    width: clipper.listWidth
    height: clipper.listHeight

    Item {
        id: clipWindow
        x: clipper.clipRect.x
        y: clipper.clipRect.y
        width: clipper.clipRect.width
        height: clipper.clipRect.height
        clip: true

        Item {
            id: inner
            x: -clipWindow.x
            y: -clipWindow.y
            width: clipper.listWidth
            height: clipper.listHeight
        }
    }
}
