import QtQuick
import QtQuick.Controls
import Corvane.AppTheme
import Corvane.UiKit

// The clickable anchor of a pop-up menu. Its content reads `isMenuOpen` to change its look. With no
// items it is inert.
GestureArea {
    id: wrapper

    property list<MenuItem> items
    property real menuWidth: 200
    property real menuMarginLeft: 8
    property real menuMarginTop: 10
    property real menuMarginRight: 8
    property real menuMarginBottom: 10
    readonly property bool isMenuOpen: wrapper._open
    readonly property Item menu: popup.contentItem
    readonly property bool menuVisible: popup.visible

    property bool _open: false
    // The menu was opened from the keyboard: the focus goes into it and comes back when it closes.
    property bool _keyboardOpen: false

    hoverEffect: GestureRules.Fade
    hoverOpacity: 0.85
    tapOpacity: 0.7
    leftPadding: 8
    rightPadding: 8
    topPadding: 0
    bottomPadding: 0
    tapAction: wrapper.items.length > 0 ? wrapper.openMenu : null
    Accessible.role: Accessible.ButtonMenu

    // onOpenMenu: shows the menu; isMenuOpen stays set until the dialog has closed.
    function openMenu() {
        if (popup.visible)
            return
        wrapper._open = true
        wrapper._keyboardOpen = wrapper.activeFocus
        popup.open()
    }

    function closeMenu() {
        popup.close()
    }

    // The placement rule over the anchor's box now and the window's size now.
    function calculateMenuMarginAndAlign() {
        const window = wrapper.Window.window
        if (!window || wrapper.width <= 0 || wrapper.height <= 0)
            return MenuRules.calculate(Qt.rect(0, 0, -1, -1), Qt.size(0, 0), wrapper.menuWidth, 0, 0, 0, 0)
        const box = wrapper.mapToItem(null, 0, 0, wrapper.width, wrapper.height)
        return MenuRules.calculate(box, Qt.size(window.width, window.height), wrapper.menuWidth,
                                   wrapper.menuMarginLeft, wrapper.menuMarginTop,
                                   wrapper.menuMarginRight, wrapper.menuMarginBottom)
    }

    Popup {
        id: popup

        parent: Overlay.overlay
        modal: true
        // Opened from the keyboard, it takes the keyboard so that Escape and the arrows reach it; a
        // pointer leaves the focus where it was.
        focus: wrapper._keyboardOpen
        dim: false
        padding: 0
        closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
        background: Item {}
        // The window is not dimmed: the modal barrier is transparent.
        Overlay.modal: Item {}

        onAboutToShow: {
            const window = wrapper.Window.window
            const placement = wrapper.calculateMenuMarginAndAlign()
            const size = Qt.size(menuCard.implicitWidth, menuCard.implicitHeight)
            const origin = window ? MenuRules.menuPosition(placement, Qt.size(window.width, window.height), size)
                                  : Qt.point(0, 0)
            popup.x = origin.x
            popup.y = origin.y
        }
        onOpened: {
            if (wrapper._keyboardOpen)
                menuCard.focusEntry(0)
        }
        onClosed: {
            wrapper._open = false
            if (wrapper._keyboardOpen)
                wrapper.forceActiveFocus(Qt.OtherFocusReason)
            wrapper._keyboardOpen = false
        }

        enter: Transition {
            NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 150 }
        }
        exit: Transition {
            NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 150 }
        }

        contentItem: MenuWidget {
            id: menuCard
            objectName: "menuWidget"
            items: wrapper.items
            menuWidth: wrapper.menuWidth
            title: wrapper.Accessible.name
        }
    }
}
