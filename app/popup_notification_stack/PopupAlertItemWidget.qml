import QtQuick
import Corvane.PopupNotificationStack

// One row of the stack. With a UUID it can be pressed (pauses its timer), swiped to the right
// (removes it at once) or to the left (springs back), and gets a close action. Its animation value
// opens its height during the first 35 % and slides it in from the right during the other 65 %.
Item {
    id: row

    required property PopupNotificationsData notificationsData
    // Empty while the row animates out: then it has no close action and cannot be swiped.
    required property string uuid
    required property var notification
    property real leftInset: 16
    property real rightInset: 16
    property real topInset: 8
    property real bottomInset: 8
    // 0..1 while coming in, 1..0 while going out.
    property real animationValue: 1
    readonly property real heightFactor: Math.max(0, Math.min(1, row.animationValue / 0.35))
    readonly property real slideProgress: row.animationValue <= 0.35 ? 0 : Math.min(1, (row.animationValue - 0.35) / 0.65)
    readonly property bool swipeable: row.uuid.length > 0
    property real swipeOffset: 0
    readonly property real swipeProgress: row.width > 0 ? row.swipeOffset / row.width : 0
    readonly property Item content: contentLoader.item
    readonly property real contentHeight: box.height

    // Share of the row's width past which a released swipe to the right completes.
    readonly property real dismissThreshold: 0.4

    property bool _swiping: false
    property real _pressX: 0
    property bool _dismissing: false

    // NoClipSizeTransition: the height follows the factor, the content is not clipped.
    height: box.height * row.heightFactor

    function _close() {
        row.notificationsData.removeItem(row.uuid, false)
    }

    onSwipeOffsetChanged: {
        if (!row.swipeable)
            return
        if (row.swipeOffset !== 0)
            row.notificationsData.pauseItemTimer(row.uuid)
        else if (!pointer.pressed)
            row.notificationsData.startItemTimer(row.uuid)
    }

    MouseArea {
        id: pointer
        anchors.fill: parent
        enabled: row.swipeable && !row._dismissing
        preventStealing: true

        onPressed: function(mouse) {
            row._pressX = mouse.x
            springBack.stop()
            row.notificationsData.pauseItemTimer(row.uuid)
        }
        onPositionChanged: function(mouse) {
            const dx = mouse.x - row._pressX
            // Towards the right edge the row follows the pointer; the other way it only gives a little.
            row.swipeOffset = dx >= 0 ? dx : Math.max(-40, dx / 3)
        }
        onReleased: row._endSwipe()
        onCanceled: row._endSwipe()
    }

    function _endSwipe() {
        if (!row.swipeable)
            return
        if (row.swipeOffset > row.width * row.dismissThreshold) {
            row._dismissing = true
            flyOut.start()
            return
        }
        if (row.swipeOffset !== 0)
            springBack.start()
        else
            row.notificationsData.startItemTimer(row.uuid)
    }

    NumberAnimation {
        id: springBack
        target: row
        property: "swipeOffset"
        to: 0
        duration: 200
        easing.type: Easing.OutCubic
    }

    SequentialAnimation {
        id: flyOut
        NumberAnimation {
            target: row
            property: "swipeOffset"
            to: row.width
            duration: 150
            easing.type: Easing.OutCubic
        }
        ScriptAction {
            script: row.notificationsData.removeItem(row.uuid, true)
        }
    }

    Item {
        id: box
        width: row.width
        height: contentLoader.height + row.topInset + row.bottomInset
        anchors.verticalCenter: parent.verticalCenter
        x: row.swipeOffset + row.width * (1 - row.slideProgress)
        opacity: row._dismissing ? Math.max(0, 1 - row.swipeProgress) : 1

        Loader {
            id: contentLoader
            x: row.leftInset
            y: row.topInset
            width: row.width - row.leftInset - row.rightInset
            sourceComponent: row.notificationsData.itemBuilder
            onLoaded: {
                contentLoader.item.notification = Qt.binding(function() { return row.notification })
                // A row that starts leaving loses its UUID, and with it the close action.
                contentLoader.item.closeAction = Qt.binding(function() { return row.swipeable ? row._close : null })
            }
        }
    }
}
