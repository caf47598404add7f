import QtQuick
import Corvane.AppTheme
import Corvane.Features.MyDevices

// The operating system's picture; systems without one of their own show a computer.
AppIcon {
    id: widget

    // The picture, as DeviceRow gives it.
    required property string icon

    objectName: "operatingSystemWidget"
    path: widget.icon
    size: MyDevicesLayout.systemIconSize
}
