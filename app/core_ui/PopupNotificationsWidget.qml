import QtQuick
import Corvane.PopupNotificationStack
import Corvane.CoreUi

// Wraps the page area so that every screen can show pop-ups; registers its stack with the router.
Item {
    id: widget

    // The application's router (AppRouter); pop-ups shown through it land in this stack.
    property QtObject router: null
    // The application's clock for the pop-ups' timers.
    required property StackClock clock
    default property alias content: stack.child
    readonly property PopupNotificationStack stack: stack

    // PopupNotificationsWidget.showPopup: through the stack above `context`.
    function showPopup(context, notification) {
        const data = PopupStackLookup.ofRequired(context)
        return data ? data.addItem(notification) : ""
    }

    function _register() {
        if (widget.router)
            widget.router.popupHost = stack.controller
    }

    onRouterChanged: widget._register()
    Component.onCompleted: widget._register()
    Component.onDestruction: {
        if (widget.router && widget.router.popupHost === stack.controller)
            widget.router.popupHost = null
    }

    PopupNotificationStack {
        id: stack
        anchors.fill: parent
        clock: widget.clock

        itemBuilder: Component {
            PopupNotificationWidget {}
        }
        removeAllButtonBuilder: Component {
            RemoveAllPopupsButton {}
        }
    }
}
