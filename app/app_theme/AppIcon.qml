import QtQuick
import QtQuick.Window
import Corvane.AppTheme

// A theme icon drawn at `size` (default 24); with `color` set it is painted in that colour only.
Image {
    id: icon

    required property string path
    property var color: undefined
    property real size: 24

    width: icon.size
    height: icon.size
    fillMode: Image.PreserveAspectFit
    smooth: true
    // Rendered at device resolution so it stays crisp at any scale.
    sourceSize: Qt.size(Math.max(1, Math.ceil(icon.size * Screen.devicePixelRatio)),
                        Math.max(1, Math.ceil(icon.size * Screen.devicePixelRatio)))
    source: icon.path.length > 0 ? AppIconSource.url(icon.path, icon.color) : ""
}
