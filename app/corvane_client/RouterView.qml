import QtQuick
import QtQuick.Controls
import Corvane.Client

// Shows the router's page stack. Zone moves replace every page at once.
StackView {
    id: view

    required property AppRouter router

    objectName: "routerView"

    function sync() {
        const stack = view.router.pageStack
        if (stack.length === 0) {
            view.clear()
            return
        }
        const top = stack[stack.length - 1]
        if (view.depth === stack.length && view.currentItem && view.currentItem.routeName === top)
            return
        if (stack.length === view.depth - 1) {
            view.pop()
            return
        }
        view.replace(null, view.router.pageUrl(top), { routeName: top })
    }

    Component.onCompleted: sync()

    Connections {
        target: view.router
        function onPageStackChanged() { view.sync() }
    }
}
