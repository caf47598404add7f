import QtQuick
import QtQuick.Controls
import Corvane.CoreUi
import Corvane.Features.Auth

// The sign-in page: one Google button that runs the sign-in flow in the browser.
Item {
    id: screen

    property string routeName
    property BlocFactory blocs
    property SignInBloc bloc: null

    objectName: "SignInScreen"

    Component.onCompleted: screen.bloc = screen.blocs ? screen.blocs.blocFor(BlocFactory.SignIn) : null
    Component.onDestruction: {
        if (screen.bloc)
            screen.bloc.close()
    }

    // The page is in the window only once the router's view has shown it: only then can its control
    // take the keyboard.
    StackView.onActivated: content.takeKeyboard()

    SignInContent {
        id: content
        anchors.fill: parent
        bloc: screen.bloc
    }
}
