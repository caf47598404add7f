import QtQuick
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

    // The picture arrives cut to its shape at the view's pixel size (the Image scales sourceSize by the
    // screen's pixel ratio): core Qt Quick cannot mask an Image to a circle, and a picture read at that
    // size costs no more memory, however big it is.
    Image {
        id: picture

        readonly property int side: Math.max(1, Math.ceil(avatar.size))

        objectName: "avatarPicture"
        anchors.fill: parent
        source: avatar.requested ? NetworkImageCache.pictureSource(avatar.url, avatar.circle) : ""
        sourceSize: Qt.size(picture.side, picture.side)
        asynchronous: true
        smooth: true
        visible: avatar.loaded
    }
}
