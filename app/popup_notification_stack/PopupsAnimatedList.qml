import QtQuick
import Corvane.PopupNotificationStack

// The stack's rows, 350 wide, 8 of space above and below, clipped to its height (rows may slide to
// the left of it) and scrolling when they are taller than the space.
Item {
    id: list

    required property PopupNotificationsData notificationsData
    required property PopupStackController controller
    readonly property Flickable flickable: scroller
    readonly property Item rows: column

    implicitWidth: 350

    DismissElementVerticalClipper {
        listWidth: list.width
        listHeight: list.height

        Flickable {
            id: scroller
            width: list.width
            height: list.height
            contentWidth: list.width
            contentHeight: column.height
            interactive: column.height > scroller.height
            boundsBehavior: Flickable.StopAtBounds
            clip: false

            Column {
                id: column
                width: list.width
                topPadding: 8
                bottomPadding: 8

                Repeater {
                    model: list.controller.model
                    delegate: PopupAlertItemWidget {
                        id: item
                        required property string rowKey
                        required property bool animateIn
                        required property bool leaving

                        objectName: "popupRow"
                        width: column.width
                        notificationsData: list.notificationsData
                        animationValue: item.animateIn ? 0 : 1

                        Component.onCompleted: {
                            if (item.animateIn)
                                enter.start()
                        }
                        onLeavingChanged: {
                            if (!item.leaving)
                                return
                            enter.stop()
                            leave.start()
                        }

                        NumberAnimation {
                            id: enter
                            target: item
                            property: "animationValue"
                            to: 1
                            duration: list.controller.model.insertionDuration
                        }
                        SequentialAnimation {
                            id: leave
                            NumberAnimation {
                                target: item
                                property: "animationValue"
                                to: 0
                                duration: list.controller.model.insertionDuration
                            }
                            ScriptAction {
                                script: list.controller.model.finishRemoval(item.rowKey)
                            }
                        }
                    }
                }
            }
        }
    }
}
