import QtQuick
import Corvane.CoreUi
import Corvane.Features.Splash

// The first page: its bloc checks the stored session as soon as the page exists.
Item {
    id: screen

    property string routeName
    property BlocFactory blocs
    property SplashBloc bloc: null

    objectName: "SplashScreen"

    Component.onCompleted: screen.bloc = screen.blocs ? screen.blocs.blocFor(BlocFactory.Splash) : null
    Component.onDestruction: {
        if (screen.bloc)
            screen.bloc.close()
    }

    SplashContent {
        anchors.fill: parent
    }
}
