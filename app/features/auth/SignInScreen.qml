import QtQuick
import Corvane.Client
import Corvane.Features.Auth

// The sign-in page: one Google button that runs the sign-in flow in the browser.
Item {
    id: screen

    property string routeName
    property ScreenBlocs screens
    property SignInBloc bloc: null

    objectName: "SignInScreen"

    Component.onCompleted: screen.bloc = screen.screens ? screen.screens.signInBloc() : null
    Component.onDestruction: {
        if (screen.bloc)
            screen.bloc.close()
    }

    SignInContent {
        anchors.fill: parent
        bloc: screen.bloc
    }
}
