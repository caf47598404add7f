import QtQuick
import Corvane.Client

// Stand-in until the My devices tab arrives.
Item {
    required property ScreenBlocs screens

    objectName: "MyDevicesScreen"
}
