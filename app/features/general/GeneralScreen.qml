import QtQuick
import QtQuick.Window
import Corvane.Features.General

// The General tab: the world map, and over it the connection content once the first record is there.
Item {
    id: screen

    // The page-level bloc; the home page creates and closes it.
    required property GeneralBloc bloc
    readonly property bool hasData: screen.bloc !== null && screen.bloc.hasData

    objectName: "GeneralScreen"

    Image {
        id: worldMap
        objectName: "worldMap"
        anchors.fill: parent
        anchors.margins: 36
        fillMode: Image.PreserveAspectFit
        smooth: true
        source: "qrc:/app_theme/assets/visual/images/world_map.svg"
        sourceSize: Qt.size(Math.max(1, Math.ceil(worldMap.width * Screen.devicePixelRatio)),
                            Math.max(1, Math.ceil(worldMap.height * Screen.devicePixelRatio)))
    }

    Loader {
        id: contentLoader
        anchors.fill: parent
        active: screen.hasData
        sourceComponent: GeneralContent {
            view: screen.bloc.view
        }
    }
}
