import QtQml
import QtQuick.Controls
import Corvane.Client

// Shows the router's page stack. Zone moves replace every page at once.
StackView {
    id: view

    required property AppRouter router
    // Handed to every page, which takes its bloc from it.
    property ScreenBlocs screens: null
    // The route names behind the pages on screen, bottom first.
    property var shownRoutes: []

    objectName: "routerView"

    function sync() {
        // A copy: a list property read from C++ stays tied to the property.
        const stack = Array.from(view.router.pageStack)
        const shown = view.shownRoutes
        if (stack.length === 0) {
            view.clear()
        } else if (stack.length === shown.length - 1 && stack.every((route, i) => route === shown[i])) {
            view.pop()
        } else if (stack.length !== shown.length || stack[stack.length - 1] !== shown[shown.length - 1]) {
            const route = stack[stack.length - 1]
            view.replace(null, view.router.pageUrl(route), {"routeName": route, "screens": view.screens})
        }
        view.shownRoutes = stack
    }

    // A Connections object goes with the view; the router outlives it.
    Connections {
        target: view.router

        function onPageStackChanged() {
            view.sync()
        }
    }

    Component.onCompleted: view.sync()
}
