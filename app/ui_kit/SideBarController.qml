import QtQml

// What the side bar views below a SideBarControllerWidget read: the animation value (0 collapsed,
// 1 extended), the strip's current width, the selected index and the two actions.
QtObject {
    id: controller

    property real value: 0
    property real sizeValue: 76
    property int selectedIndex: 0
    property bool running: false
    property var toggleExtendedAction: null
    property var selectIndexAction: null

    function toggleExtended() {
        if (controller.toggleExtendedAction)
            controller.toggleExtendedAction()
    }

    function selectIndex(index) {
        if (controller.selectIndexAction)
            controller.selectIndexAction(index)
    }
}
