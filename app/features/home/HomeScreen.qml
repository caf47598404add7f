import QtQuick
import Corvane.Client
import Corvane.Features.General

// Hosts the General tab until the home page's own layout takes over.
Item {
    id: screen

    property string routeName
    // Where the page takes its bloc from, once it has one.
    property ScreenBlocs screens
    property GeneralBloc generalBloc: null

    objectName: "HomeScreen"

    Component.onCompleted: screen.generalBloc = screen.screens ? screen.screens.generalBloc() : null
    Component.onDestruction: {
        if (screen.generalBloc)
            screen.generalBloc.close()
    }

    Loader {
        anchors.fill: parent
        active: screen.generalBloc !== null
        sourceComponent: GeneralScreen {
            bloc: screen.generalBloc
        }
    }
}
