import QtQuick
import Corvane.CoreUi
import Corvane.Features.General
import Corvane.Features.Home

// The signed-in page. It owns the home bloc and the page-level General bloc, and closes both when it
// leaves the stack. That General bloc also feeds the status area's icon.
Item {
    id: screen

    property string routeName
    property BlocFactory blocs
    property HomeBloc bloc: null
    property GeneralBloc generalBloc: null

    objectName: "HomeScreen"

    Component.onCompleted: {
        if (!screen.blocs)
            return
        screen.bloc = screen.blocs.blocFor(BlocFactory.Home)
        screen.generalBloc = screen.blocs.blocFor(BlocFactory.General)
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
            blocs: screen.blocs
        }
    }
}
