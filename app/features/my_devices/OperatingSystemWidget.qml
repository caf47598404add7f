import QtQuick
import Corvane.AppTheme
import Corvane.Features.MyDevices

// The operating system's picture; systems without one of their own show a computer.
AppIcon {
    id: widget

    // The value name, as DeviceRow gives it ("macos").
    required property string system

    objectName: "operatingSystemWidget"
    path: MyDevicesLayout.systemIcon(widget.system)
    size: MyDevicesLayout.systemIconSize
}
