import QtQuick
import Corvane.CoreUi
import Corvane.UiKit
import Corvane.Features.MyDevices

// The My devices tab: builds its bloc when it appears and closes it when it goes, so every visit
// fetches the list anew.
Item {
    id: screen

    required property BlocFactory blocs
    property MyDevicesBloc bloc: null
    // Without a bloc the services it needs are missing: the list cannot load.
    readonly property int page: screen.bloc
                                ? MyDevicesLayout.pageFor(screen.bloc.isLoading, screen.bloc.hasError,
                                                          screen.bloc.devices.count)
                                : MyDevicesLayout.Error

    objectName: "MyDevicesScreen"

    Component.onCompleted: screen.bloc = screen.blocs ? screen.blocs.blocFor(BlocFactory.MyDevices) : null
    Component.onDestruction: {
        if (screen.bloc)
            screen.bloc.close()
    }

    // Does nothing without a bloc.
    function refresh() {
        if (screen.bloc)
            screen.bloc.refresh()
    }

    Loader {
        id: pageLoader
        anchors.fill: parent
        sourceComponent: {
            switch (screen.page) {
            case MyDevicesLayout.Loader:
                return loaderPage
            case MyDevicesLayout.Error:
                return errorPage
            case MyDevicesLayout.Content:
                return contentPage
            default:
                return emptyPage
            }
        }
    }

    Component {
        id: loaderPage
        Item {
            objectName: "myDevicesLoader"
            AppLoader {
                anchors.centerIn: parent
                size: AppLoader.Big
            }
        }
    }
    Component {
        id: errorPage
        ErrorPage {
            refreshAction: screen.refresh
        }
    }
    Component {
        id: emptyPage
        EmptyPage {
            refreshAction: screen.refresh
        }
    }
    Component {
        id: contentPage
        MyDevicesContent {
            devices: screen.bloc ? screen.bloc.devices : null
        }
    }
}
