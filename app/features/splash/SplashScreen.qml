import QtQuick
import Corvane.Client
import Corvane.Features.Splash

// The first page: its bloc checks the stored session as soon as the page exists.
Item {
    id: screen

    property string routeName
    property ScreenBlocs screens
    property SplashBloc bloc: null

    objectName: "SplashScreen"

    Component.onCompleted: screen.bloc = screen.screens ? screen.screens.splashBloc() : null
    Component.onDestruction: {
        if (screen.bloc)
            screen.bloc.close()
    }

    SplashContent {
        anchors.fill: parent
    }
}
