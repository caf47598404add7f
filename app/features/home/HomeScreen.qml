import QtQuick
import Corvane.Client

// Empty until its screen is built.
Item {
    property string routeName
    // Where the page takes its bloc from, once it has one.
    property ScreenBlocs screens

    objectName: "HomeScreen"
}
