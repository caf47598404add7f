import QtQml
import QtQuick
import QtQuick.Templates as T
import Corvane.Client
import Corvane.CoreUi

// Shows the router's page stack. Zone moves replace every page at once.
// The stack comes from the templates module with the basic style's slides written out here: the
// controls module and its style plug-ins then load with the first page that uses a control, after
// the first frame.
T.StackView {
    id: view

    required property AppRouter router
    // Handed to every page, which takes its bloc from it.
    property BlocFactory blocs: null
    // The route names behind the pages on screen, bottom first.
    property var shownRoutes: []

    objectName: "routerView"

    // Pages slide in from the trailing edge and out to the leading one; back moves the other way.
    readonly property real _forward: view.mirrored ? -view.width : view.width

    pushEnter: Transition {
        XAnimator { from: view._forward; to: 0; duration: 400; easing.type: Easing.OutCubic }
    }
    pushExit: Transition {
        XAnimator { from: 0; to: -view._forward; duration: 400; easing.type: Easing.OutCubic }
    }
    replaceEnter: Transition {
        XAnimator { from: view._forward; to: 0; duration: 400; easing.type: Easing.OutCubic }
    }
    replaceExit: Transition {
        XAnimator { from: 0; to: -view._forward; duration: 400; easing.type: Easing.OutCubic }
    }
    popEnter: Transition {
        XAnimator { from: -view._forward; to: 0; duration: 400; easing.type: Easing.OutCubic }
    }
    popExit: Transition {
        XAnimator { from: 0; to: view._forward; duration: 400; easing.type: Easing.OutCubic }
    }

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
            view.replace(null, view.router.pageUrl(route), {"routeName": route, "blocs": view.blocs})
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
