import QtQuick
import QtQuick.Window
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

    // Core Qt Quick cannot mask an Image to a shape, so the canvas loads the picture itself (through
    // the engine's caching network manager, like an Image) and paints it clipped to the circle.
    Canvas {
        id: picture

        readonly property string address: avatar.requested ? avatar.url : ""
        // The address handed to loadImage, released when another replaces it.
        property string held: ""
        property int status: Image.Null
        property size naturalSize: Qt.size(0, 0)
        // The middle of the picture that covers the view (Image.PreserveAspectCrop), in its pixels.
        readonly property rect crop: {
            const w = picture.naturalSize.width
            const h = picture.naturalSize.height
            if (w <= 0 || h <= 0 || avatar.width <= 0 || avatar.height <= 0)
                return Qt.rect(0, 0, 0, 0)
            const scale = Math.max(avatar.width / w, avatar.height / h)
            const cw = avatar.width / scale
            const ch = avatar.height / scale
            return Qt.rect((w - cw) / 2, (h - ch) / 2, cw, ch)
        }
        // Painted at the picture's own resolution and scaled on screen like an Image (a canvas scales
        // a picture it draws without smoothing); a big picture is held at four times the view's size
        // at most.
        readonly property real resolution: picture.crop.width <= 0 ? 1
            : Math.min(4, Math.max(1, Math.round(picture.crop.width)) / (avatar.width * Screen.devicePixelRatio))

        objectName: "avatarPicture"
        width: avatar.width * picture.resolution
        height: avatar.height * picture.resolution
        scale: 1 / picture.resolution
        transformOrigin: Item.TopLeft
        visible: avatar.loaded

        function load() {
            if (picture.held === picture.address)
                return
            if (picture.held.length > 0)
                picture.unloadImage(picture.held)
            picture.held = picture.address
            picture.naturalSize = Qt.size(0, 0)
            if (picture.held.length === 0) {
                picture.status = Image.Null
            } else {
                picture.status = Image.Loading
                picture.loadImage(picture.held)
                picture.settle()
            }
            picture.requestPaint()
        }

        // A picture already in the engine's cache is there at once; others arrive with imageLoaded.
        function settle() {
            if (picture.held.length === 0 || picture.status !== Image.Loading)
                return
            if (picture.isImageError(picture.held)) {
                picture.status = Image.Error
            } else if (picture.isImageLoaded(picture.held) && picture.available) {
                // Only a drawing context tells the picture's size; measured before it counts as shown.
                const data = picture.getContext("2d").createImageData(picture.held)
                picture.naturalSize = Qt.size(data.width, data.height)
                picture.status = Image.Ready
                picture.requestPaint()
            }
        }

        onAddressChanged: picture.load()
        onImageLoaded: picture.settle()
        onAvailableChanged: picture.settle()
        Component.onCompleted: picture.load()

        onPaint: {
            const ctx = picture.getContext("2d")
            ctx.reset()
            if (picture.status !== Image.Ready || picture.crop.width <= 0)
                return
            const w = picture.width
            const h = picture.height
            ctx.save()
            ctx.beginPath()
            if (avatar.circle)
                ctx.ellipse(0, 0, w, h)
            else
                ctx.rect(0, 0, w, h)
            ctx.clip()
            ctx.drawImage(picture.held, picture.crop.x, picture.crop.y, picture.crop.width, picture.crop.height,
                          0, 0, w, h)
            ctx.restore()
        }
    }

    onCircleChanged: picture.requestPaint()
}
