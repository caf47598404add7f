import QtQuick
import Qt5Compat.GraphicalEffects
import Corvane.AppTheme
import Corvane.UiKit

// A round network picture (cover) over the theme's shadow grey. The placeholder shows while it loads,
// when it fails and when there is no address. Only http(s) addresses are requested (plain http only on
// this computer): anything else, file: and qrc: included, shows the placeholder and reads nothing.
Item {
    id: avatar

    property string url
    property string placeholder: "assets/visual/icons/general.svg"
    property real size: 50
    property bool circle: true
    // Touching the cache singleton first installs the disk cache on this engine.
    readonly property bool requested: avatar.url.length > 0 && NetworkImageCache.isLoadable(avatar.url)
    readonly property bool loaded: picture.status === Image.Ready
    readonly property bool placeholderShown: placeholderIcon.visible
    readonly property int status: picture.status

    implicitWidth: avatar.size
    // Named by the view that shows it.
    Accessible.role: Accessible.Graphic
    implicitHeight: avatar.size
    width: avatar.size
    height: avatar.size

    Rectangle {
        id: mask
        anchors.fill: parent
        radius: avatar.circle ? width / 2 : 0
        visible: false
    }

    Rectangle {
        anchors.fill: parent
        radius: avatar.circle ? width / 2 : 0
        color: AppTheme.colors.shadow
    }

    AppIcon {
        id: placeholderIcon
        anchors.centerIn: parent
        path: avatar.placeholder
        visible: !avatar.loaded
    }

    Image {
        id: picture
        anchors.fill: parent
        source: avatar.requested ? avatar.url : ""
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
        cache: true
        smooth: true
        visible: false
        sourceSize: Qt.size(avatar.size * 2, avatar.size * 2)
    }

    OpacityMask {
        anchors.fill: parent
        source: picture
        maskSource: mask
        visible: avatar.loaded
    }
}
