import QtQuick
import Corvane.Client
import Corvane.Features.General
import Corvane.Features.Home

// The signed-in page. It owns the home bloc and the page-level General bloc, and closes both when it
// leaves the stack. That General bloc also feeds the status area's icon.
Item {
    id: screen

    property string routeName
    property ScreenBlocs screens
    property HomeBloc bloc: null
    property GeneralBloc generalBloc: null

    objectName: "HomeScreen"

    Component.onCompleted: {
        if (!screen.screens)
            return
        screen.bloc = screen.screens.homeBloc()
        screen.generalBloc = screen.screens.generalBloc()
    }
    Component.onDestruction: {
        if (screen.bloc)
            screen.bloc.close()
        if (screen.generalBloc)
            screen.generalBloc.close()
    }

    Loader {
        anchors.fill: parent
        // The content needs its bloc from its first frame.
        active: screen.bloc !== null
        sourceComponent: HomeContent {
            bloc: screen.bloc
            generalBloc: screen.generalBloc
            screens: screen.screens
        }
    }
}
